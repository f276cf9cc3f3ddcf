#include "client/prompt/prompt_worker.h"

#include <chrono>
#include <utility>

#include "client/prompt/prompt_rules.h"
#include "token/card/applet_versions.h"
#include "token/handle/token_handle.h"
#include "vault/management/management_server.h"
#include "vault/net/host_check.h"
#include "vault/status.h"
#include "vault/session/token_vault_access.h"

namespace Varnock {

bool PortalPromptPollNotCancelled(void* user) {
    if (user == nullptr) return true;
    const auto* worker = static_cast<const PortalPromptWorker*>(user);
    return !worker->cancelRequested && !worker->waitingForWorker;
}

PortalPromptWorker::PortalPromptWorker(TokenClient& client, Setup setup)
    : wantedRights(setup.requestedRights),
      lastServerResult(kErrorNotSupported),
      client_(client),
      setup_(std::move(setup)),
      poll_{this, &PortalPromptPollNotCancelled} {}

void PortalPromptWorker::Start() {
    state = kPassDue;
    running_ = true;
    thread_ = std::thread([this] { Entry(); });
}

void PortalPromptWorker::Stop() {
    cancelRequested = true;
    if (thread_.joinable()) thread_.join();
}

void PortalPromptWorker::Entry() {
    while (!cancelRequested) {
        // The idle wait looks at the cancel flag too, so that stopping an
        // idle worker ends it.
        if (state == kIdle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleep));
            continue;
        }
        Pass();
    }
    running_ = false;
}

void PortalPromptWorker::Pass() {
    refreshNeeded = true;
    VaultClient& vault = client_.vaultClient;
    const VaultLink& link = setup_.link;
    if (!link.host.empty()) {
        const VaultClientStatus status = vault.GetSessionInfo();
        if (!status.connected || status.server_host != link.host || status.server_port != link.port) {
            state = kConnecting;
            StateLockGuard guard(vault.SessionLock());
            // A failure leaves the state at connecting: the next pass retries.
            if (vault.ConnectUnlocked(link.host, link.port, kLinkServerTimeout) != 0) return;
        }
    }

    state = kReading;
    Token& token = client_.token;
    if (IsNullTokenId(setup_.expected)) {
        token.SelectFirstOfKind(setup_.kindFilter);
    } else {
        token.SelectById(setup_.expected);
    }
    tokenInfo = token.GetInfo(kInfoBasic | kInfoDescription);
    if (!tokenInfo.valid) {
        wantedRights = setup_.requestedRights;
        state = kIdle;
        return;
    }

    state = kServing;
    // Queued management reaches the token before its PIN only from its own
    // management server, never from a server that a page named.
    const VaultClientStatus serving = vault.GetSessionInfo();
    if (serving.connected && IsTokenManagementServer(token.GetInfo(kInfoServer).server, serving.server_host,
                                                     serving.server_port)) {
        TokenVaultAccess access(token);
        // The server ran queued management on the token: read it again.
        if (vault.ServeRemoteManagement(access) == 0) return;
    }

    uint8_t wanted = tokenInfo.securityLevel | setup_.requestedRights;
    uint8_t groups = 0;
    state = kReading;
    TokenInfo info = token.GetInfo(kInfoDescription | kInfoGroups | kInfoServer |
                                   ((wanted & kRightAnswer) ? kInfoQuestions : 0));
    for (const auto* list : {&info.namedGroups, &info.unnamedGroups}) {
        for (const TokenGroup& group : *list) groups |= group.flags;
    }
    if (groups & kRightPin) wanted |= kRightPin;
    tokenInfo = std::move(info);
    wantedRights = wanted;
    groupRights = groups;

    if (((wanted | groups) & (kRightOnlineApproval | kRightOfflineUse)) &&
        tokenInfo.version >= kVersionSecurityState) {
        state = kApproving;
        lastServerResult = Approve(tokenInfo);
        // The prompt may have been refreshed while the server was asked: show
        // its answer (a refused token is blocked) once more.
        refreshNeeded = true;
    } else {
        lastServerResult = kErrorNotSupported;
    }
    state = kIdle;
}

int PortalPromptWorker::Approve(const TokenInfo& info) {
    std::string host;
    int port = 0;
    // The token's server text: "host" or "host:port", 443 without a port.
    // A text that names no server reaches none, as a failed connection.
    if (!SplitHostPort(info.server, 443, host, port)) return kErrorTimeout;
    const VaultLink& link = setup_.link;
    TokenVaultAccess access(client_.token);
    auto approve = [&](VaultClient& vault) {
        if (!vault.GetSessionInfo().connected && vault.Connect(host, port, kApprovalServerTimeout) != 0)
            return kErrorTimeout;
        return vault.AuthorizeTokenWithServer(*access.LoginPeer());
    };
    if (host == link.host && port == link.port) return approve(client_.vaultClient);
    VaultClient approval;
    approval.cancel_poll = &poll_;
    return approve(approval);
}

}  // namespace Varnock
