/*
 * Places two lines of text and two buttons from dialog-unit rectangles, then corrects them by what
 * the controls really need. The extra width of the text is measured first, as the buttons and the
 * dialog's own width are shifted by it. The answer is the button's standard id.
 */
#include "app/welcome_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "dialogs/dlgkit/units.h"

namespace {

wxRect Dlu(int x, int y, int w, int h) {
    return wxRect(Dlgkit::DialogUnitsToPixelsX(x), Dlgkit::DialogUnitsToPixelsY(y),
                  Dlgkit::DialogUnitsToPixelsX(w), Dlgkit::DialogUnitsToPixelsY(h));
}

}  // namespace

CWelcomeDlg::CWelcomeDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Welcome to Tolvane") {
    wxFont heading = GetFont();
    // A width of 0 lets the toolkit choose the one that suits the height.
    heading.SetPixelSize(wxSize(0, 21));
    wxRect h = Dlu(32, 11, 185, 13);
    auto* title = new wxStaticText(this, kHeading, "How would you like to sign in?", h.GetPosition(),
                                   h.GetSize(), wxST_NO_AUTORESIZE);
    title->SetFont(heading);
    title->SetForegroundColour(wxColour(0x00, 0x33, 0x99));
    title->SetSize(h.width, std::max(h.height, title->GetBestSize().y));
    wxRect t = Dlu(32, 30, 185, 13);
    auto* text = new wxStaticText(this, kText, "You can sign in as a student, or as a parent / teacher.",
                                  t.GetPosition(), t.GetSize(), wxST_NO_AUTORESIZE);
    // The toolkit's font is wider than the one the layout was made for: the
    // line keeps its length and the dialog widens by what it needs more.
    int extra = std::max(0, text->GetBestSize().x - t.width);
    text->SetSize(t.width + extra, std::max(t.height, text->GetBestSize().y));
    wxRect p = Dlu(113, 57, 70, 14);
    wxRect s = Dlu(192, 57, 50, 14);
    // The ids are what ShowModal returns. Escape and the close box also give wxID_CANCEL, so they
    // count as Student.
    auto* parentButton = new wxButton(this, wxID_OK, "Parent / Teacher", p.GetPosition() + wxPoint(extra, 0));
    auto* studentButton = new wxButton(this, wxID_CANCEL, "Student", s.GetPosition() + wxPoint(extra, 0));
    for (wxButton* button : {parentButton, studentButton}) {
        wxSize best = button->GetBestSize();
        wxSize given = button == parentButton ? p.GetSize() : s.GetSize();
        button->SetSize(std::max(best.x, given.x), std::max(best.y, given.y));
    }
    // Right-aligned pair: the Student button ends where the layout ends it.
    int right = s.GetRight() + extra;
    // GetRight is the last pixel inside, hence the + 1: with right at 149, a 60-pixel button
    // starts at 90. It moves first because the other button is placed from it.
    studentButton->Move(right - studentButton->GetSize().x + 1, studentButton->GetPosition().y);
    parentButton->Move(
        studentButton->GetPosition().x - Dlgkit::DialogUnitsToPixelsX(9) - parentButton->GetSize().x,
        parentButton->GetPosition().y);
    parentButton->SetDefault();
    SetBackgroundColour(*wxWHITE);
    // The least size follows from the Student button with a margin of 7 units: 192 + 50 + 7 is
    // 249, and 57 + 14 + 7 is 78.
    SetClientSize(Dlgkit::DialogUnitsToPixelsX(249) + extra,
                  std::max(Dlgkit::DialogUnitsToPixelsY(78),
                           studentButton->GetRect().GetBottom() + Dlgkit::DialogUnitsToPixelsY(7)));
    Centre();
}
