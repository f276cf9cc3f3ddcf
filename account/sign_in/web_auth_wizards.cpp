// The follow-up dialogs of the sign-in (the soft-token wizard, the chooser of
// soft tokens and the USB token's account wizard) and where their ends lead.
#include "account/sign_in/web_auth_engine.h"

#include "vault/vault_client.h"

// Lists the link's server again after a finished wizard and makes the first entry soft_ before
// SignInWithNewPin, which binds the PIN to whatever soft_ holds.
void WebAuthEngine::AddSoftToken() {
    view_.StopTimer();
    view_.HideDialog();
    WizardEnd end = view_.RunAddSoftToken(nullptr, false, nullptr);
    if (end.code == 1) {
        auto list = vault_.ListSoftTokens(link_.host, link_.port);
        if (!list.empty()) {
            soft_ = list.front();
            lastAuthenticated_ = kNullId;
            detectionPending_ = true;
        }
        SignInWithNewPin(end.pin);
    } else if (end.code == 3) {
        view_.ShowDialog();
    } else {
        stop_.store(true, std::memory_order_release);
    }
    view_.StartTimer();
}

// The timer is left to the caller; only the back path (3) restarts it, inside ChangeUser.
void WebAuthEngine::RunAddSoftTokenDlg(bool resetPin, const FormMap* status) {
    view_.HideDialog();
    WizardEnd end = view_.RunAddSoftToken(&soft_, resetPin, status);
    if (end.code == 1) {
        lastAuthenticated_ = kNullId;
        SignInWithNewPin(end.pin);
    } else if (end.code == 3) {
        view_.ShowDialog();
        ChangeUser();
    } else {
        stop_.store(true, std::memory_order_release);
    }
}

bool WebAuthEngine::RunAddUsbTokenDlg(const Platform::SecureString& pin) {
    view_.HideDialog();
    if (view_.RunAddUsbToken(pin) == 1) {
        lastAuthenticated_ = kNullId;
        view_.ShowDialog();
        view_.FocusPin();
        return true;
    }
    // HandleSignInResult turns this false into kCancelledByUser, so a declined wizard does not
    // count as a login.
    stop_.store(true, std::memory_order_release);
    return false;
}

// Needs soft_ already set. A PIN is queued with its page and token id while busy page 0 shows; an
// empty one leads to page 3 for typing.
void WebAuthEngine::SignInWithNewPin(const Platform::SecureString& pin) {
    KeepSoftToken();
    if (!pin.empty()) {
        pendingPin_ = pin;
        page_ = 3;
        pinPage_ = 3;
        pinToken_ = soft_.token_id;
        signInRequested_ = true;
        ShowPage(0);
        view_.ShowDialog();
        return;
    }
    view_.ShowDialog();
    ShowPage(3);
    view_.FocusPin();
}

void WebAuthEngine::ChangeUser() {
    view_.StopTimer();
    ChooserEnd end = view_.RunChooser(soft_);
    if (end.code == 1) soft_ = end.current;
    // Tested before the end code: with no soft token left, even after a cancel, the page depends
    // on the USB token alone.
    if (Varnock::IsNullTokenId(soft_.token_id)) {
        softTokenChosen_ = false;
        ShowPage(info_.valid ? 4 : 2);
    } else if (end.code == 1 && !end.newPin.empty()) {
        SignInWithNewPin(end.newPin);
    } else {
        KeepSoftToken();
        // Without this, AuthenticateOnline would see the same token id and return early, keeping
        // the old status.
        lastAuthenticated_ = kNullId;
        detectionPending_ = true;
        ShowPage(3);
    }
    if (!ended_) view_.StartTimer();
}
