// What each user action does: OK, Cancel, "Change User" and the links.
#include "account/sign_in/web_auth_engine.h"

#include <string>

#include "account/strings.h"

void WebAuthEngine::OnOK() {
    // The PIN about to be typed in goes to the token this page names.
    pinPage_ = shownPinPage_;
    pinToken_ = shownPinToken_;
    ShowPage(0);
    signInRequested_ = true;
}

void WebAuthEngine::OnCancel() {
    if (worker_.HasThread()) {
        view_.DisableFooter();
        stop_.store(true, std::memory_order_release);
        return;
    }
    End(2);
}

void WebAuthEngine::OnChangeUser() {
    WhenWorkerIdle(Action::kChangeUser);
}

void WebAuthEngine::OnFooterLink() {
    if (page_ != 4) {
        // Opens the help page and ends: no worker needs to stop first.
        view_.OpenAddress(LoadStringEntry(kSignInHelpPage));
        StopFromAction();
        return;
    }
    WhenWorkerIdle(Action::kFooterLink);
}

void WebAuthEngine::OnLinkClick(int control, const std::wstring& href) {
    if (page_ == 3 && control == 209) {
        WhenWorkerIdle(Action::kForgotPin);
        return;
    }
    if (!href.empty()) {
        view_.OpenAddress(href);
        StopFromAction();
    }
}

void WebAuthEngine::OnAddSoftToken() {
    WhenWorkerIdle(Action::kAddSoftToken);
}

void WebAuthEngine::FooterLink() {
    if (Varnock::IsNullTokenId(soft_.token_id)) {
        if (view_.AskYesNo(LoadFormattedString(3195))) AddSoftToken();
        return;
    }
    KeepSoftToken();
    ShowPage(3);
}
