// The main window's sign-ins: the student sign-in and its browser form post,
// and the teacher and parent sign-in through the token client. They reach the
// window through SignInWindow. Replies come on a request's worker thread;
// everything they lead to runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/sign_in_replies.h"
#include "vault/vault_link.h"

class SignInWindow;
class wxWindow;

namespace Varnock {
class TokenClient;
}

class SignInFlows {
public:
    // The token sign-in's hand-over of its session link (0: signed in).
    using LinkHandler = std::function<int(const Varnock::VaultLink&)>;

    SignInFlows(SignInWindow& window, Varnock::TokenClient& tokenClient);
    ~SignInFlows();
    SignInFlows(const SignInFlows&) = delete;
    SignInFlows& operator=(const SignInFlows&) = delete;

    void StartStudentSignIn(const std::string& tolvane_id, const std::string& password);
    void SubmitBrowserSignIn(const std::string& tolvane_id, const std::string& password);
    void StartTokenSignIn();
    void HandleStudentReply(const App::SignInReply& reply);
    void HandleTokenReply(const App::SignInReply& reply);
    // Ends the pending sign-in request; a reply on its way is dropped.
    void CancelRequests();

    // The welcome dialog chose the token sign-in that starts next.
    void ChooseWelcome() { welcomeChosen_ = true; }
    bool WelcomeChosen() const { return welcomeChosen_; }

    void SetTokenSignIn(LinkHandler handler) { tokenSignIn_ = std::move(handler); }
    // Whether a token is plugged in.
    void SetTokenPresence(std::function<bool()> present) { tokenPresent_ = std::move(present); }

private:
    static void OnStudentSignInResponse(void* handle, void* context, uint32_t status, void* information,
                                        uint32_t length);
    static void OnTokenSignInResponse(void* handle, void* context, uint32_t status, void* information,
                                      uint32_t length);
    template <typename Handle>
    static void HandOver(void* context, uint32_t status, Handle handle);

    SignInWindow& window_;
    Varnock::TokenClient& tokenClient_;
    LinkHandler tokenSignIn_;
    std::function<bool()> tokenPresent_;
    bool welcomeChosen_ = false;
};

namespace App {

// "Failed to Connect" over `over`.
void ShowFailedToConnect(wxWindow* over);

}  // namespace App
