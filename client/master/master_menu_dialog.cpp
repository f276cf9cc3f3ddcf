/*
 * Puts the token terms into the menu's texts, then ends the dialog with the number of the button
 * pressed.
 */
#include "client/master/master_menu_dialog.h"

#include <wx/bmpbuttn.h>
#include <wx/stattext.h>

#include "token/text.h"

namespace Varnock {
namespace {

std::wstring Terms(const wxString& text) {
    return ApplyTokenTermsW(text.ToStdWstring());
}

}  // namespace

wxMasterMenu::wxMasterMenu(wxWindow* parent) : MasterMenu(parent, "USB token Management Menu") {
    for (wxWindow* button :
         {registerButton, duplicateButton, modifyButton, clearButton, createGroupsButton, smartCardsButton})
        button->SetToolTip(Terms(button->GetToolTipText()));
    // GetLabelText drops mnemonics and SetLabelText shows an "&" literally. The fit comes after
    // all replacements, since the new words can change the width.
    for (wxStaticText* text : {registerCaption, duplicateCaption, modifyCaption, clearCaption, noticeText})
        text->SetLabelText(Terms(text->GetLabelText()));
    SetTitle(Terms(GetTitle()));
    Layout();
    Fit();
    Centre(wxBOTH);
    chosenOperation = -1;
}

// The choice is stored before the modal loop ends, as the caller reads it once ShowModal returns.
void wxMasterMenu::Choose(int32_t operation) {
    chosenOperation = operation;
    EndModal(wxID_OK);
}

}  // namespace Varnock
