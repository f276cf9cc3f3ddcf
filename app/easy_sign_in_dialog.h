// The easy sign-in setup: a student chooses a short user name and password
// for this device and location, proven with the existing Tolvane sign-in.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>

#include "app/easy_sign_in_rules.h"
#include "app/sign_in_replies.h"

class SignInWindow;
class wxStaticText;
class wxTextCtrl;

class CEasySignInSetupDlg : public wxDialog {
public:
    enum ControlId {
        kHeadingNew = 1019,
        kHeadingExisting = 1020,
        kNewUserNameEdit = 1002,
        kNewPasswordEdit = 1003,
        kNewPasswordAgainEdit = 1004,
        kExistingIdEdit = 1005,
        kExistingPasswordEdit = 1006,
        kErrorText = 1016,
    };

    CEasySignInSetupDlg(SignInWindow* owner);
    ~CEasySignInSetupDlg() override;

    // All five fields filled and the new passwords equal; otherwise the focus
    // (and for a mismatch the box) says what to mend.
    bool ValidateEasySignIn();
    void OnBnClickedOk(wxCommandEvent& event);
    void OnTimer(int id);
    static void OnEasySignInResponse(void* handle, void* context, uint32_t status, void* information,
                                     uint32_t length);
    void HandleReply(const App::SignInReply& reply);

    wxTextCtrl* edit(App::EasyField field) const { return edits_[field]; }
    wxStaticText* errorText() const { return errorText_; }

private:
    App::EasyFields Fields() const;

    SignInWindow* owner_;
    std::array<wxTextCtrl*, App::kEasyFieldCount> edits_{};
    wxStaticText* errorText_ = nullptr;
    wxTimer closeTimer_;
};
