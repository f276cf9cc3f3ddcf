// The main window's sign-ins: the student sign-in and its browser form post,
// and the teacher and parent sign-in through the token client. Replies come
// on a request's worker thread; everything they lead to runs on the
// user-interface thread.
#include <wx/button.h>

#include "app/app_settings.h"
#include "app/https_request.h"
#include "app/main_window.h"
#include "app/navigation_rules.h"
#include "app/sign_in_panel.h"
#include "app/sign_in_replies.h"
#include "app/settings_notice.h"
#include "app/user_key.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"

namespace {

// The reply, read on the request's thread, handed to `handle` on the
// window's thread once the browser holds the cookies it set: the pages the
// sign-in leads to expect them.
template <typename Handle>
void HandOver(void* context, uint32_t status, Handle handle) {
    App::SignInReply reply;
    auto* window = static_cast<CTolvaneDlg*>(ReadHttpsResponse(reply, context, status));
    if (!window) return;
    HttpsReplyCookies cookies = ReadHttpsCookies(context, status);
    const unsigned signOuts = window->SignOutCount();
    window->CallAfter([window, reply, handle, cookies, signOuts] {
        if (window->SignOutCount() != signOuts) return;  // signed out meanwhile
        window->browser().CopyCookies(cookies.set_cookies, cookies.origin, [window, reply, handle, signOuts] {
            if (window->SignOutCount() == signOuts) (window->*handle)(reply);
        });
    });
}

}  // namespace

void CTolvaneDlg::ShowFailedToConnect(wxWindow* over) {
    ShowMessageBox(
        "There was an error while connecting to the server. Please check your Internet connection and try "
        "again.",
        "Failed to Connect", wxOK | wxICON_WARNING, over);
}

void CTolvaneDlg::StartStudentSignIn(const std::string& tolvane_id, const std::string& password) {
    StartProgress(App::kRequestProgressTimer);
    std::string body =
        App::StudentSignInBody(App::ApplicationId(), tolvane_id, password, App::LoadSchoolId());
    if (StartHttpsRequest(App::SignInHost(), App::kSignInPath, &CTolvaneDlg::OnStudentSignInResponse, this,
                          "POST", body)) {
        panel_->Disable();
        return;
    }
    state_.request_done = true;
    ShowFailedToConnect(this);
}

void CTolvaneDlg::OnStudentSignInResponse(void*, void* context, uint32_t status, void*, uint32_t) {
    HandOver(context, status, &CTolvaneDlg::HandleStudentReply);
}

void CTolvaneDlg::HandleStudentReply(const App::SignInReply& reply) {
    state_.request_done = true;
    App::StudentOutcome outcome = App::ReadStudentReply(reply);
    if (outcome.kind == App::StudentOutcome::Kind::kFailed) {
        SignOut();
        panel_->SetErrorText(wxString(Varnock::Utf8ToWide(outcome.text)));
        return;
    }
    if (!outcome.school_id.empty()) App::SaveSchoolIdOrTell(outcome.school_id, this);
    if (outcome.kind == App::StudentOutcome::Kind::kFormPost) {
        // The panel, disabled meanwhile, still holds what was sent.
        const Varnock::SecretText password(panel_->PasswordEdit());
        SubmitBrowserSignIn(Varnock::WideToUtf8(panel_->TolvaneId().ToStdWstring()), password.Get());
        return;
    }
    state_.student_signed_in = true;
    state_.signed_in = true;
    NavigateBrowser(wxString::FromUTF8(outcome.url));
}

void CTolvaneDlg::SubmitBrowserSignIn(const std::string& tolvane_id, const std::string& password) {
    std::string body = App::BrowserSignInBody(tolvane_id, password, App::LoadSchoolId());
    state_.student_signed_in = true;
    state_.signed_in = true;
    NavigateBrowser(wxString::FromUTF8(App::SignInPostUrl(App::SignInHost())), body);
    panel_->Disable();
}

void CTolvaneDlg::StartTokenSignIn() {
    ClearSignInError();
    StartProgress(App::kRequestProgressTimer);
    if (StartHttpsRequest(App::SignInHost(), App::kTokenSignInPath, &CTolvaneDlg::OnTokenSignInResponse, this,
                          "GET", "")) {
        panel_->Disable();
        return;
    }
    state_.request_done = true;
    welcomeChosen_ = false;
    ShowFailedToConnect(this);
}

void CTolvaneDlg::OnTokenSignInResponse(void*, void* context, uint32_t status, void*, uint32_t) {
    HandOver(context, status, &CTolvaneDlg::HandleTokenReply);
}

void CTolvaneDlg::HandleTokenReply(const App::SignInReply& reply) {
    state_.request_done = true;
    bool welcome = welcomeChosen_;
    welcomeChosen_ = false;  // whatever the reply, the next sign-in starts afresh
    App::TokenOutcome outcome = App::ReadTokenReply(reply, App::ManagementHost());
    if (!outcome.ok) {
        ShowFailedToConnect(this);
        panel_->Enable();
        return;
    }
    if (welcome && !tokenPresent_()) outcome.link.soft_session = 1;
    // The token client's dialogs open over this window.
    tokenClient_.SetParentWindow(this);
    if (!tokenSignIn_ || tokenSignIn_(outcome.link) != 0) {
        panel_->Enable();
        return;
    }
    state_.signed_in = true;
    NavigateBrowser(wxString::FromUTF8(outcome.start_location));
}
