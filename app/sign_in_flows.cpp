#include "app/sign_in_flows.h"

#include <wx/window.h>

#include "account/token_client.h"
#include "app/app_settings.h"
#include "app/https_request.h"
#include "app/navigation_rules.h"
#include "app/sign_in_panel.h"
#include "app/sign_in_replies.h"
#include "app/settings_notice.h"
#include "app/sign_in_window.h"
#include "app/user_key.h"
#include "client/secret_text.h"
#include "dialogs/message_box/message_box.h"
#include "token/text.h"

namespace App {

void ShowFailedToConnect(wxWindow* over) {
    ShowMessageBox(
        "There was an error while connecting to the server. Please check your Internet connection and try "
        "again.",
        "Failed to Connect", wxOK | wxICON_WARNING, over);
}

}  // namespace App

SignInFlows::SignInFlows(SignInWindow& window, Varnock::TokenClient& tokenClient)
    : window_(window), tokenClient_(tokenClient) {}

SignInFlows::~SignInFlows() {
    // No reply may reach flows that are gone.
    CancelHttpsRequests(this);
}

void SignInFlows::CancelRequests() {
    CancelHttpsRequests(this);
}

// The reply, read on the request's thread, handed to `handle` on the
// window's thread once the browser holds the cookies it set: the pages the
// sign-in leads to expect them.
template <typename Handle>
void SignInFlows::HandOver(void* context, uint32_t status, Handle handle) {
    App::SignInReply reply;
    auto* flows = static_cast<SignInFlows*>(ReadHttpsResponse(reply, context, status));
    if (!flows) return;
    HttpsReplyCookies cookies = ReadHttpsCookies(context, status);
    SignInWindow& window = flows->window_;
    const unsigned signOuts = window.SignOutCount();
    window.Window()->CallAfter([flows, reply, handle, cookies, signOuts] {
        SignInWindow& window = flows->window_;
        if (window.SignOutCount() != signOuts) return;  // signed out meanwhile
        window.CopyBrowserCookies(cookies.set_cookies, cookies.origin, [flows, reply, handle, signOuts] {
            if (flows->window_.SignOutCount() == signOuts) (flows->*handle)(reply);
        });
    });
}

void SignInFlows::StartStudentSignIn(const std::string& tolvane_id, const std::string& password) {
    window_.StartProgress(App::kRequestProgressTimer);
    std::string body =
        App::StudentSignInBody(App::ApplicationId(), tolvane_id, password, App::LoadSchoolId());
    if (StartHttpsRequest(App::SignInHost(), App::kSignInPath, &SignInFlows::OnStudentSignInResponse, this,
                          "POST", body)) {
        window_.Panel().Disable();
        return;
    }
    window_.State().request_done = true;
    App::ShowFailedToConnect(window_.Window());
}

void SignInFlows::OnStudentSignInResponse(void*, void* context, uint32_t status, void*, uint32_t) {
    HandOver(context, status, &SignInFlows::HandleStudentReply);
}

void SignInFlows::HandleStudentReply(const App::SignInReply& reply) {
    App::SignInState& state = window_.State();
    CParentSignInDlg& panel = window_.Panel();
    state.request_done = true;
    App::StudentOutcome outcome = App::ReadStudentReply(reply);
    if (outcome.kind == App::StudentOutcome::Kind::kFailed) {
        window_.SignOut();
        panel.SetErrorText(wxString(Varnock::Utf8ToWide(outcome.text)));
        return;
    }
    if (!outcome.school_id.empty()) App::SaveSchoolIdOrTell(outcome.school_id, window_.Window());
    if (outcome.kind == App::StudentOutcome::Kind::kFormPost) {
        // The panel, disabled meanwhile, still holds what was sent.
        const Varnock::SecretText password(panel.PasswordEdit());
        SubmitBrowserSignIn(Varnock::WideToUtf8(panel.TolvaneId().ToStdWstring()), password.Get());
        return;
    }
    state.student_signed_in = true;
    state.signed_in = true;
    window_.NavigateBrowser(wxString::FromUTF8(outcome.url), {});
}

void SignInFlows::SubmitBrowserSignIn(const std::string& tolvane_id, const std::string& password) {
    std::string body = App::BrowserSignInBody(tolvane_id, password, App::LoadSchoolId());
    App::SignInState& state = window_.State();
    state.student_signed_in = true;
    state.signed_in = true;
    window_.NavigateBrowser(wxString::FromUTF8(App::SignInPostUrl(App::SignInHost())), body);
    window_.Panel().Disable();
}

void SignInFlows::StartTokenSignIn() {
    window_.ClearSignInError();
    window_.StartProgress(App::kRequestProgressTimer);
    if (StartHttpsRequest(App::SignInHost(), App::kTokenSignInPath, &SignInFlows::OnTokenSignInResponse, this,
                          "GET", "")) {
        window_.Panel().Disable();
        return;
    }
    window_.State().request_done = true;
    welcomeChosen_ = false;
    App::ShowFailedToConnect(window_.Window());
}

void SignInFlows::OnTokenSignInResponse(void*, void* context, uint32_t status, void*, uint32_t) {
    HandOver(context, status, &SignInFlows::HandleTokenReply);
}

void SignInFlows::HandleTokenReply(const App::SignInReply& reply) {
    window_.State().request_done = true;
    bool welcome = welcomeChosen_;
    welcomeChosen_ = false;  // whatever the reply, the next sign-in starts afresh
    App::TokenOutcome outcome = App::ReadTokenReply(reply, App::ManagementHost());
    if (!outcome.ok) {
        App::ShowFailedToConnect(window_.Window());
        window_.Panel().Enable();
        return;
    }
    if (welcome && !tokenPresent_()) outcome.link.soft_session = 1;
    // The token client's dialogs open over the window.
    tokenClient_.SetParentWindow(window_.Window());
    if (!tokenSignIn_ || tokenSignIn_(outcome.link) != 0) {
        window_.Panel().Enable();
        return;
    }
    window_.State().signed_in = true;
    window_.NavigateBrowser(wxString::FromUTF8(outcome.start_location), {});
}
