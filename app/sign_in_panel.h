// The panel over the browser while nobody is signed in: the student sign-in
// (Tolvane ID and password), and the buttons to the easy sign-in setup and to
// the teacher and parent sign-in. The main window does the work; the panel
// sees it through SignInWindow.
#pragma once

#include <wx/panel.h>

class SignInWindow;
class wxButton;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;

class CParentSignInDlg : public wxPanel {
public:
    enum ControlId {
        kPictureId = 1012,
        kTolvaneIdEdit = 1002,
        kPasswordEdit = 1003,
        kEasySignInButton = 1017,
        kTeacherSignInButton = 1015,
        kErrorText = 1016,
        kSmallPictureId = 1013,
    };

    CParentSignInDlg(SignInWindow* owner, wxWindow* parent);

    // The fields as the panel holds them.
    wxString TolvaneId() const;
    // The password field: read only through the secret helpers.
    const wxTextCtrl& PasswordEdit() const { return *passwordEdit_; }
    wxString ErrorText() const;
    void SetErrorText(const wxString& text);
    void ClearPassword();
    // The caret goes to the Tolvane ID when it is empty, else to the password.
    void FocusFirstUsefulField();

    wxTextCtrl* tolvaneIdEdit() const { return tolvaneIdEdit_; }
    wxTextCtrl* passwordEdit() const { return passwordEdit_; }
    wxButton* signInButton() const { return signInButton_; }
    wxButton* easySignInButton() const { return easySignInButton_; }
    wxButton* teacherSignInButton() const { return teacherSignInButton_; }
    wxStaticText* errorText() const { return errorText_; }

    void OnBnClickedOk(wxCommandEvent& event);
    void OnSetupEasySignIn(wxCommandEvent& event);
    void OnTeacherSignIn(wxCommandEvent& event);

private:
    void OnInitDialog();
    void LayOut();

    SignInWindow* owner_;
    wxStaticBitmap* picture_ = nullptr;
    wxStaticBitmap* smallPicture_ = nullptr;
    wxTextCtrl* tolvaneIdEdit_ = nullptr;
    wxTextCtrl* passwordEdit_ = nullptr;
    wxButton* signInButton_ = nullptr;
    wxButton* easySignInButton_ = nullptr;
    wxButton* teacherSignInButton_ = nullptr;
    wxStaticText* errorText_ = nullptr;
};
