// What the sign-in panel, the sign-ins and the easy sign-in setup need of the
// main window, which implements it: they see no more of the window than this.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

#include "app/sign_in_clock.h"

class CParentSignInDlg;
class wxWindow;

class SignInWindow {
public:
    // The window itself: the parent of their dialogs and boxes, and where a
    // reply read on a request's thread is handed over (CallAfter).
    virtual wxWindow* Window() = 0;
    virtual App::SignInState& State() = 0;
    virtual CParentSignInDlg& Panel() = 0;
    virtual void StartProgress(int id) = 0;
    virtual void ClearSignInError() = 0;
    virtual void SignOut() = 0;
    // Counts sign-outs: a reply read before the latest one is dropped.
    virtual unsigned SignOutCount() const = 0;
    // A load of `url`, or with a form-encoded `body` the sign-in form post.
    virtual void NavigateBrowser(const wxString& url, const std::string& body) = 0;
    // Hands the browser the cookies that a reply from `origin` set, then runs `done`.
    virtual void CopyBrowserCookies(const std::vector<std::string>& set_cookies, const std::string& origin,
                                    std::function<void()> done) = 0;

    // The panel's buttons.
    virtual void StartStudentSignIn(const std::string& tolvane_id, const std::string& password) = 0;
    virtual void StartTokenSignIn() = 0;
    virtual void ShowEasySignInSetup() = 0;

protected:
    ~SignInWindow() = default;
};
