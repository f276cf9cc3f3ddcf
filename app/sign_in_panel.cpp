/*
 * Builds the sign-in panel, places its controls and passes the user's choices to the owner window.
 * The constructor creates the controls, binds their events and then runs OnInitDialog, which sets
 * fonts, hints and pictures; later size events go through LayOut again. The student path checks
 * both fields here before the owner starts a request, while the other two buttons go straight to
 * the owner. Error texts also restart the error clock in the owner's state.
 */
#include "app/sign_in_panel.h"

#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/units.h"
#include "app/png_resource.h"
#include "app/sign_in_window.h"
#include "client/secret_text.h"
#include "token/text.h"

namespace {

const wxColour kErrorRed(0xFF, 0x00, 0x00);

// Image resources.
constexpr int kPictureImage = 141;
constexpr int kSmallPictureImage = 142;
constexpr int kTeacherImage = 143;
constexpr int kSignInImage = 144;
constexpr int kEasySignInImage = 155;

// The column of the student sign-in, in dialog units: top and height of each
// control, all centred in the panel.
struct Row {
    int y, width, height;
};
// The picture spans 0 to 233, so the two fields and the sign-in button lie within its area.
constexpr Row kPictureRow{0, 341, 233};
constexpr Row kIdRow{130, 198, 18};
constexpr Row kPasswordRow{160, 198, 18};
constexpr Row kSignInRow{195, 198, 26};
// This row ends at 241, four units above the easy sign-in button at 245.
constexpr Row kErrorRow{227, 259, 14};
constexpr Row kEasyRow{245, 187, 15};

// A flat button that shows its picture, which carries its text; the text
// itself when the picture does not load.
wxButton* MakeButton(wxWindow* parent, int id, const char* text, int image_id) {
    wxImage image;
    if (!LoadPngResource(image, image_id)) {
        return new wxButton(parent, id, text, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    }
    auto* button =
        new wxBitmapButton(parent, id, wxBitmap(image), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    // A bitmap button made this way has no label, so the text is kept as its window name.
    button->SetName(text);
    return button;
}

}  // namespace

// Every child is created before the size handler is bound or LayOut runs, because LayOut uses the
// pointers without a null check. The panel is the children's parent, so wxWidgets deletes them
// with it.
CParentSignInDlg::CParentSignInDlg(SignInWindow* owner, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition,
              wxSize(Dlgkit::DialogUnitsToPixelsX(500), Dlgkit::DialogUnitsToPixelsY(347)), wxTAB_TRAVERSAL),
      owner_(owner) {
    picture_ = new wxStaticBitmap(this, kPictureId, wxNullBitmap);
    tolvaneIdEdit_ = new wxTextCtrl(this, kTolvaneIdEdit, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxTE_PROCESS_ENTER);
    passwordEdit_ = new wxTextCtrl(this, kPasswordEdit, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    signInButton_ = MakeButton(this, wxID_OK, "Sign In", kSignInImage);
    // Without automatic resizing the label keeps the full width of its row, and each new text is
    // centred within that width.
    errorText_ = new wxStaticText(this, kErrorText, wxString(), wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    easySignInButton_ = MakeButton(this, kEasySignInButton, "SETUP STUDENT EASY SIGN IN", kEasySignInImage);
    teacherSignInButton_ = MakeButton(this, kTeacherSignInButton, "TEACHER / PARENT SIGN IN", kTeacherImage);
    smallPicture_ = new wxStaticBitmap(this, kSmallPictureId, wxNullBitmap);
    signInButton_->SetDefault();

    signInButton_->Bind(wxEVT_BUTTON, &CParentSignInDlg::OnBnClickedOk, this);
    // Enter in either field signs in, as the dialog's default button did.
    tolvaneIdEdit_->Bind(wxEVT_TEXT_ENTER, &CParentSignInDlg::OnBnClickedOk, this);
    passwordEdit_->Bind(wxEVT_TEXT_ENTER, &CParentSignInDlg::OnBnClickedOk, this);
    easySignInButton_->Bind(wxEVT_BUTTON, &CParentSignInDlg::OnSetupEasySignIn, this);
    teacherSignInButton_->Bind(wxEVT_BUTTON, &CParentSignInDlg::OnTeacherSignIn, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        LayOut();
        // Skipped so that the default size handling still runs after the layout.
        event.Skip();
    });
    OnInitDialog();
}

void CParentSignInDlg::OnInitDialog() {
    wxFont font = GetFont();
    // Width 0 leaves the character width to the font; only the height of 21 pixels is fixed.
    font.SetPixelSize(wxSize(0, 21));
    tolvaneIdEdit_->SetFont(font);
    passwordEdit_->SetFont(font);
    errorText_->SetFont(font);
    errorText_->SetForegroundColour(kErrorRed);

    SetBackgroundColour(*wxWHITE);
    SetPosition(wxPoint(0, 0));
    Dlgkit::SetCueBanner(tolvaneIdEdit_, "Tolvane ID");
    Dlgkit::SetCueBanner(passwordEdit_, "Password");

    wxImage image;
    // A picture that fails to load leaves the control with its null bitmap, and the panel works
    // without it.
    if (LoadPngResource(image, kSmallPictureImage)) smallPicture_->SetBitmap(wxBitmap(image));
    if (LoadPngResource(image, kPictureImage)) picture_->SetBitmap(wxBitmap(image));
    // Setting a bitmap can change the size of its control, so the layout comes after both
    // pictures.
    LayOut();
}

// Recomputes every position from the current client width, so it can run at any time once the
// controls exist. Only horizontal placement follows the window; the tops and heights are fixed in
// dialog units.
void CParentSignInDlg::LayOut() {
    int width = GetClientSize().x;
    auto place = [width](wxWindow* window, const Row& row) {
        int w = Dlgkit::DialogUnitsToPixelsX(row.width);
        // In a client area 1000 pixels wide, a control of 400 starts at 300. In one narrower than
        // the control the left edge turns negative, and both sides are cut off about equally.
        window->SetSize((width - w) / 2, Dlgkit::DialogUnitsToPixelsY(row.y), w,
                        Dlgkit::DialogUnitsToPixelsY(row.height));
    };
    place(picture_, kPictureRow);
    place(tolvaneIdEdit_, kIdRow);
    place(passwordEdit_, kPasswordRow);
    place(signInButton_, kSignInRow);
    place(errorText_, kErrorRow);
    place(easySignInButton_, kEasyRow);
    // The teacher and parent button keeps the top right corner; the small
    // picture marks the top left one.
    int teacherWidth = Dlgkit::DialogUnitsToPixelsX(184);
    teacherSignInButton_->SetSize(width - teacherWidth, Dlgkit::DialogUnitsToPixelsY(7), teacherWidth,
                                  Dlgkit::DialogUnitsToPixelsY(16));
    smallPicture_->SetSize(Dlgkit::DialogUnitsToPixelsX(7), Dlgkit::DialogUnitsToPixelsY(7),
                           Dlgkit::DialogUnitsToPixelsX(15), Dlgkit::DialogUnitsToPixelsY(13));
}

wxString CParentSignInDlg::TolvaneId() const {
    return tolvaneIdEdit_->GetValue();
}
wxString CParentSignInDlg::ErrorText() const {
    return errorText_->GetLabel();
}

void CParentSignInDlg::SetErrorText(const wxString& text) {
    // Clearing the text leaves the error clock alone. A new text sets it to zero, so an idle count
    // that is already high cannot wipe the message on the next tick.
    if (!text.empty()) App::ErrorShown(owner_->State());
    errorText_->SetLabel(text);
    // Hidden and shown again so that the transparent background repaints.
    errorText_->Hide();
    errorText_->Show();
}

void CParentSignInDlg::ClearPassword() {
    ClearSecretField(*passwordEdit_);
}

void CParentSignInDlg::FocusFirstUsefulField() {
    if (tolvaneIdEdit_->GetValue().empty()) {
        tolvaneIdEdit_->SetFocus();
    } else {
        passwordEdit_->SetFocus();
    }
}

// Serves the button and Enter in both fields. The ID is checked before the password, and a missing
// one sets the error text, moves the focus there and ends without a request. Blanks are not
// trimmed, so an ID of spaces counts as entered.
void CParentSignInDlg::OnBnClickedOk(wxCommandEvent&) {
    if (TolvaneId().empty()) {
        SetErrorText("Please enter your Tolvane ID.");
        tolvaneIdEdit_->SetFocus();
        return;
    }
    if (passwordEdit_->IsEmpty()) {
        SetErrorText("Please enter your password.");
        passwordEdit_->SetFocus();
        return;
    }
    // This local is destroyed when the handler returns, so the owner must not keep a reference to
    // what Get() gives it.
    const Varnock::SecretText password(*passwordEdit_);
    owner_->StartStudentSignIn(Varnock::WideToUtf8(TolvaneId().ToStdWstring()), password.Get());
}

void CParentSignInDlg::OnSetupEasySignIn(wxCommandEvent&) {
    owner_->ShowEasySignInSetup();
}

void CParentSignInDlg::OnTeacherSignIn(wxCommandEvent&) {
    owner_->StartTokenSignIn();
}
