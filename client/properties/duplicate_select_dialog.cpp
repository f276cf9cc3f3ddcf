/*
 * Lists the duplicate tokens by their formatted ids, all checked at first, so the user only clears
 * those to leave out; list clicks also go to a shared helper.
 */
#include "client/properties/duplicate_select_dialog.h"

#include "client/master/token_setting_controls.h"
#include "token/text.h"

namespace Varnock {

wxDuplicateSelect::wxDuplicateSelect(wxWindow* parent, const std::vector<DuplicateMember>& members)
    : DuplicateSelector(parent, "Select Duplicate USB tokens") {
    for (const DuplicateMember& member : members) {
        // The row is taken from Append, so the check mark lands where the list put the entry.
        const unsigned row =
            static_cast<unsigned>(duplicateCheckList->Append(Utf8ToWide(FormatTokenId(member.id))));
        duplicateCheckList->Check(row);
    }
    selectNotice->SetLabel(ApplyTokenTermsW(selectNotice->GetLabel().ToStdWstring()));
    SetTitle(ApplyTokenTermsW(GetTitle().ToStdWstring()));
    // Sized only after the token terms are replaced, as that can change the text lengths.
    Layout();
    Fit();
    Centre(wxBOTH);
}

void wxDuplicateSelect::OnListClick(wxMouseEvent& event) {
    event.Skip();  // the row is selected, and a click on the box toggles it in GTK
    ToggleItemByName(duplicateCheckList, event.GetPosition());
}

}  // namespace Varnock
