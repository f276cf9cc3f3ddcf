#include "app/welcome_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "app/dialog_units.h"

namespace {

wxRect Dlu(int x, int y, int w, int h) {
    return wxRect(App::DluX(x), App::DluY(y), App::DluX(w), App::DluY(h));
}

}  // namespace

CWelcomeDlg::CWelcomeDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Welcome to Tolvane") {
    wxFont heading = GetFont();
    heading.SetPixelSize(wxSize(0, 21));
    wxRect h = Dlu(32, 11, 185, 13);
    auto* title = new wxStaticText(this, kHeading, "How would you like to sign in?", h.GetPosition(),
                                   h.GetSize(), wxST_NO_AUTORESIZE);
    title->SetFont(heading);
    title->SetForegroundColour(wxColour(0x00, 0x33, 0x99));
    title->SetSize(h.width, std::max(h.height, title->GetBestSize().y));
    wxRect t = Dlu(32, 30, 185, 13);
    new wxStaticText(this, kText, "You can sign in as a student, or as a parent / teacher.", t.GetPosition(),
                     t.GetSize(), wxST_NO_AUTORESIZE);
    wxRect p = Dlu(113, 57, 70, 14);
    wxRect s = Dlu(192, 57, 50, 14);
    auto* parentButton = new wxButton(this, wxID_OK, "Parent / Teacher", p.GetPosition(), p.GetSize());
    new wxButton(this, wxID_CANCEL, "Student", s.GetPosition(), s.GetSize());
    parentButton->SetDefault();
    SetBackgroundColour(*wxWHITE);
    SetClientSize(App::DluX(249), App::DluY(78));
    Centre();
}
