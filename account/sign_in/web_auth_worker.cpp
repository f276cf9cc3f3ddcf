// The worker's pass of each state: detection of tokens, the USB token's login
// (with its offline allowance), the soft token's login; the online step is in
// web_auth_online.cpp.
#include "account/sign_in/web_auth_engine.h"

#include <string>
#include <string_view>
#include <utility>

#include "account/service/account_queries.h"
#include "token/handle/token_handle.h"
#include "token/master/management_info.h"
#include "vault/session/token_handle_login.h"
#include "vault/vault_client.h"

using Varnock::TokenId;

// Always returns 0; the outcome travels in members. The four cleared here belong to one pass,
// while onlineResult_ outlives it, because AuthenticateOnline returns early for a token it has
// already handled.
int WebAuthEngine::SignInThread() {
    pendingMessage_.clear();
    tokenResult_ = 0;
    serverResult_ = 0;
    offlineGranted_ = false;
    switch (state_) {
        case kDetect: {
            if (!link_.hardware_session && Varnock::IsNullTokenId(soft_.token_id)) {
                auto list = vault_.ListSoftTokens(link_.host, link_.port);
                if (!list.empty()) {
                    soft_ = list.front();
                    detectionPending_ = true;
                }
            }
            if (link_.soft_session) break;
            if (token_.WaitForReaderChange(&readerChangeCounter_, 0)) {
                token_.SelectFirstOfKind(Varnock::kTokenKindAny);
                Varnock::TokenInfo found = token_.GetInfo(Varnock::kInfoBasic | Varnock::kInfoDescription);
                // A reader change that leaves the same token in place alters nothing. A removal
                // differs in valid, so info_ becomes the invalid record, but usbTokenArrived_ is
                // set only for a token that is present.
                if (found.valid != info_.valid || found.appletId != info_.appletId) {
                    detectionPending_ = true;
                    lastAuthenticated_ = kNullId;
                    if (found.valid) usbTokenArrived_ = true;
                    info_ = std::move(found);
                }
            }
            break;
        }
        case kOnline:
            serverResult_ = AuthenticateOnline(2000);
            break;
        case kUsbLogin: {
            // The token keeps an online approval only while a session holds
            // it: the session opens first, and a token that needs approval
            // is approved again inside it.
            Varnock::TokenSession session(token_, 0);
            // Clearing the id keeps AuthenticateOnline from returning early with the approval
            // result of a former session.
            if (info_.securityLevel & Varnock::kLevelOnlineApproval) lastAuthenticated_ = kNullId;
            serverResult_ = AuthenticateOnline(8000);
            // Nonzero here means the link's server was not reached. A refused or failed approval
            // returns 0 and is found in onlineResult_.
            if (serverResult_ != 0) break;
            usbTokenStatus_.clear();
            {
                // The plain copy of the PIN lives only in this block and is wiped on leaving it,
                // before any server login.
                std::string pin(pin_.data(), pin_.size());
                Platform::WipeSecretOnExit<std::string> wipe(pin);
                tokenResult_ = token_.VerifyPin(pin, pinTriesLeft_);
            }
            if (tokenResult_ != 0) break;
            if (info_.securityLevel & Varnock::kLevelOfflineUse) {
                tokenResult_ = token_.AuthorizeOfflineUse(onlineResult_);
                if (tokenResult_ != 0) break;
                // With offline use alone and onlineResult_ at kErrorTimeout, this becomes true and
                // the login goes on. If the token also demands online approval, the next check
                // still stops it.
                offlineGranted_ = onlineResult_ != 0;
            }
            if ((info_.securityLevel & Varnock::kLevelOnlineApproval) && onlineResult_ != 0) {
                // The same 3 that HandleSignInResult returns for a missing approval;
                // LoginWithToken is not reached.
                tokenResult_ = 3;
                break;
            }
            TokenId group;
            const bool withGroup = !groupIdText_.empty();
            if (withGroup) group = Varnock::ParseTokenId(groupIdText_);
            Varnock::TokenHandleLogin peer(token_);
            serverResult_ = vault_.LoginWithToken(peer, withGroup ? &group : nullptr, sessionCode_);
            if (serverResult_ == 0) usbTokenStatus_ = QueryUsbTokenStatus(info_.storedId, &cancelPoll_);
            break;
        }
        case kSoftLogin:
            serverResult_ = AuthenticateOnline(8000);
            if (serverResult_ != 0) break;
            // Leaves serverResult_ at 0 without a login. HandleSignInResult tests the same status
            // first and opens the wizard, so that 0 is not taken for success.
            if (StatusNeedsWizard(softTokenStatus_)) break;
            serverResult_ = vault_.LoginWithSoftToken(soft_.token_id, std::string_view(pin_), sessionCode_);
            if (serverResult_ == 0) token_.SelectById(kNullId);
            break;
        default:
            break;
    }
    return 0;
}
