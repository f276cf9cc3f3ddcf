// The access sessions (48), a session's file actions (48 with a session) and
// the remote-management log (59).
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kHistoryReserve = 320;

}  // namespace

int VaultClient::FetchAccessSessions(std::vector<VaultAccessRecord>& records, const TokenId* id, bool group) {
    // Clearing first means a failed request leaves no old records behind.
    records.clear();
    TlvBuffer request(kHistoryReserve);
    // Without an id neither tag is sent and group has no effect; with one, the tag tells the
    // server whether the bytes name a group (05) or a token (04).
    if (id != nullptr) request.AppendBytes(group ? 0x05 : 0x04, id->bytes.data(), id->bytes.size());
    request.Enclose(kCommandAccessHistory);
    std::vector<uint8_t> reply;
    if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
    return DecodeAccessSessions(reply, records);
}

int VaultClient::ListAccessSessions(std::vector<VaultAccessRecord>& records, const TokenId* id, bool group) {
    // The guard lasts until the return, so it covers the request and the decoding; the Unlocked
    // form leaves the locking to its caller.
    StateLockGuard guard(SessionLock());
    return ListAccessSessionsUnlocked(records, id, group);
}

int VaultClient::ListAccessSessionsUnlocked(std::vector<VaultAccessRecord>& records, const TokenId* id,
                                            bool group) {
    return FetchAccessSessions(records, id, group);
}

int VaultClient::FetchSessionActions(uint64_t session_id, std::vector<SessionActionRecord>& actions) {
    actions.clear();
    TlvBuffer request(kHistoryReserve);
    request.AppendInteger(0x06, session_id);
    request.Enclose(kCommandAccessHistory);
    std::vector<uint8_t> reply;
    if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
    // The lambda swaps the arguments: the decoder passes the stored path first, while
    // DecryptVaultName takes the output first.
    return DecodeSessionActions(
        reply,
        [this](const std::string& stored, std::string& plain) { return DecryptVaultName(plain, stored); },
        actions);
}

int VaultClient::ListSessionActions(uint64_t session_id, std::vector<SessionActionRecord>& actions) {
    StateLockGuard guard(SessionLock());
    return ListSessionActionsUnlocked(session_id, actions);
}

// Raw actions go into a local vector and are folded into the caller's only on success, so after an
// error actions still holds what it held before.
int VaultClient::ListSessionActionsUnlocked(uint64_t session_id, std::vector<SessionActionRecord>& actions) {
    std::vector<SessionActionRecord> raw;
    if (int rc = FetchSessionActions(session_id, raw); rc != 0) return rc;
    FoldSessionActions(raw, actions);
    return 0;
}

int VaultClient::ListManagementLog(std::vector<ManagementLogEntry>& entries) {
    entries.clear();
    TlvBuffer request(kHistoryReserve);
    // The request carries no tags of its own, only the enclosing command.
    request.Enclose(kCommandManagementLog);
    std::vector<uint8_t> reply;
    if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
    return DecodeManagementLog(reply, entries);
}

}  // namespace Varnock
