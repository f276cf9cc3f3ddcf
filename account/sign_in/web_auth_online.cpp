// The online step before a login: the connection to the link's server, queued
// management from the token's own server, the token's online approval, and
// the soft token's status with the account service.
#include "account/sign_in/web_auth_engine.h"

#include <memory>
#include <string>
#include <utility>

#include "account/service/account_queries.h"
#include "account/minidriver_policy.h"
#include "token/features/rights.h"
#include "token/handle/token_handle.h"
#include "token/master/management_info.h"
#include "vault/management/management_server.h"
#include "vault/no_case.h"
#include "vault/session/token_handle_login.h"
#include "vault/session/token_vault_access.h"
#include "vault/status.h"
#include "vault/vault_client.h"

using Varnock::TokenId;

int WebAuthEngine::AuthenticateOnline(int timeoutMs) {
    const Varnock::VaultClientStatus status = vault_.GetSessionInfo();
    if (!(status.connected && status.server_host == link_.host && status.server_port == link_.port)) {
        Varnock::StateLockGuard lock(vault_.SessionLock());
        const int rc = vault_.ConnectUnlocked(link_.host, link_.port, timeoutMs);
        if (rc != 0) return rc;
    }
    if (info_.valid && page_ == 4) {
        if (info_.appletId == lastAuthenticated_) return 0;
        lastAuthenticated_ = info_.appletId;
        // Queued management reaches the token before its PIN only from its
        // own management server, never from a server that a page named.
        if (Varnock::IsTokenManagementServer(token_.GetInfo(Varnock::kInfoServer).server, link_.host,
                                             link_.port)) {
            Varnock::TokenVaultAccess access(token_);
            vault_.ServeRemoteManagement(access);
        }
        uint32_t flags = Varnock::kInfoBasic | Varnock::kInfoDescription | Varnock::kInfoServer;
        if (!groupIdText_.empty()) flags |= Varnock::kInfoGroups;
        if (ReadPolicyDword("PinMaxAge", kNoPinMaxAge) != kNoPinMaxAge ||
            (info_.securityLevel & Varnock::kRightAnswer))
            flags |= Varnock::kInfoQuestions;
        Varnock::TokenInfo read = token_.GetInfo(flags);
        // A token pulled out meanwhile keeps the record it had: detection
        // notices the removal and the login reports it.
        if (read.valid) info_ = std::move(read);
        if (!groupIdText_.empty()) {
            const TokenId group = Varnock::ParseTokenId(groupIdText_);
            for (const Varnock::TokenGroup& entry : info_.namedGroups)
                if (entry.id == group) info_.securityLevel |= entry.flags;
        }
        if ((info_.securityLevel & (Varnock::kLevelOnlineApproval | Varnock::kLevelOfflineUse)) == 0 ||
            info_.version < 114) {
            onlineResult_ = Varnock::kErrorNotSupported;
            return 0;
        }
        std::string host;
        int port = 443;
        Varnock::SplitManagementServer(info_.server, host, port);
        std::unique_ptr<Varnock::VaultClient> temporary;
        Varnock::VaultClient* client = &vault_;
        if (Varnock::CompareNoCase(host, link_.host) != 0 || port != link_.port) {
            temporary = std::make_unique<Varnock::VaultClient>();
            temporary->cancel_poll = vault_.cancel_poll;
            client = temporary.get();
        }
        if (!client->GetSessionInfo().connected && client->Connect(host, port, 100000) != 0) {
            onlineResult_ = Varnock::kErrorTimeout;
            return 0;
        }
        Varnock::TokenHandleLogin peer(token_);
        onlineResult_ = client->AuthorizeTokenWithServer(peer);
        if (onlineResult_ == 0) info_.rights |= Varnock::kRightOnlineApproval;
        return 0;
    }
    if (!Varnock::IsNullTokenId(soft_.token_id) && page_ == 3) {
        if (soft_.token_id == lastAuthenticated_) return 0;
        lastAuthenticated_ = soft_.token_id;
        if (IsSoftTokenVaultHost(soft_.host)) {
            softTokenStatus_ = QuerySoftTokenStatus(soft_, &cancelPoll_);
        } else {
            softTokenStatus_.clear();
        }
        return 0;
    }
    softTokenStatus_.clear();
    return 0;
}
