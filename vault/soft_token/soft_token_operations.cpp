// Whole soft tokens: listing those stored here, creating one with a server,
// and changing a soft token's pass phrase with the server's consent.
#include <algorithm>

#include "vault/no_case.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr uint32_t kRegisterCommand = 0x43;
constexpr int kConnectTimeoutMs = 10000;

// Failures that say nothing about whether the server took the proof.
bool IsUnsettledLoginFailure(int rc) {
    return rc == kErrorTimeout || rc == kErrorNotConnected || rc == kErrorGenFailure;
}

}  // namespace

std::vector<SoftTokenListEntry> VaultClient::ListSoftTokens(const std::string& host, int port) {
    StateLockGuard guard(SessionLock());
    std::vector<int64_t> times;
    const std::vector<TokenId> ids = EnumerateSoftTokenFiles(&times);
    std::vector<SoftTokenListEntry> entries;
    if (ids.empty() || ids.size() != times.size()) return entries;
    for (size_t i = 0; i < ids.size(); ++i) {
        SoftTokenAssociation record;
        if (ReadSoftTokenFile(ids[i], record) != 0) continue;
        if (!host.empty() && (CompareNoCase(record.host, host) != 0 || record.port != port)) continue;
        entries.push_back({ids[i], record.account, record.host, record.port, times[i], record.login_counter});
    }
    // Newest first; equal times keep the order the system listed them in.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const SoftTokenListEntry& a, const SoftTokenListEntry& b) { return a.file_time > b.file_time; });
    return entries;
}

int VaultClient::RegisterSoftTokenBlob(const std::vector<uint8_t>& request_blob, const std::string& account,
                                       const TokenId& id) {
    TlvBuffer request(1088);
    request.AppendBytes(0x04, request_blob);
    request.AppendString(0x06, account);
    request.AppendBytes(0x0A, id.bytes.data(), id.bytes.size());
    request.Enclose(kRegisterCommand);
    std::vector<uint8_t> reply;
    return Transact(request, reply, kReplyTimeoutMs);
}

int VaultClient::CreateSoftToken(const std::string& host, int port, const TokenId& id, uint32_t counter,
                                 const std::string& account, std::string_view pass_phrase,
                                 const std::string& label, bool overwrite) {
    SoftTokenAssociation record;
    StateLockGuard guard(SessionLock());
    if (!overwrite) {
        SoftTokenAssociation existing;
        if (ReadSoftTokenFile(id, existing) == 0) return kErrorAlreadyExists;
    }
    std::vector<uint8_t> request_blob;
    if (!record.Create(id, counter, host, account, pass_phrase, request_blob, port, label))
        return kErrorGenFailure;
    int rc = ConnectUnlocked(record.host, record.port, kConnectTimeoutMs);
    if (rc == 0) rc = HelloWithRedirect(id);
    if (rc == 0) rc = RegisterSoftTokenBlob(request_blob, account, id);
    if (rc == 0) rc = WriteSoftTokenFile(record);
    if (rc != 0) return rc;
    // The first login also moves the secret on. A soft token the server
    // refuses is not kept; one whose login ended unsettled (no reply, a
    // dropped connection, a reply that could not be read) keeps its file and
    // the prepared next secret: the server may hold either, and the next
    // login settles which. The old file of a reset is already overwritten.
    rc = LoginWithSoftTokenUnlocked(id, pass_phrase, {});
    if (rc != 0 && !IsUnsettledLoginFailure(rc)) DeleteSoftTokenFile(id);
    return rc;
}

int VaultClient::ChangeSoftTokenPassPhrase(const TokenId& id, std::string_view pass_phrase,
                                           std::string_view new_pass_phrase, const std::string& new_account,
                                           const std::string& new_label) {
    StateLockGuard guard(SessionLock());
    SoftTokenAssociation record;
    int rc = ReadSoftTokenFile(id, record);
    if (rc != 0) return rc;
    rc = ConnectUnlocked(record.host, record.port, kConnectTimeoutMs);
    if (rc == 0) rc = HelloWithRedirect(id);
    if (rc == 0) rc = ReadSoftTokenFile(id, record);
    if (rc != 0) return rc;
    std::vector<uint8_t> message;
    rc = AnswerSoftTokenChallengeOrPrepared(record, pass_phrase, nullptr, message);
    if (rc != 0) return rc;

    // The new file (next secret under the new pass phrase) is written and
    // synced before the server moves on, and put in place once its proof
    // matches.
    SoftTokenFileUpdate update;
    {
        SoftTokenAssociation next;
        if (!record.StateAfterProof(next) || !next.ChangePassPhrase(new_pass_phrase)) return kErrorGenFailure;
        if (!new_account.empty()) next.account = new_account;
        if (!new_label.empty()) next.label = new_label;
        rc = update.Prepare(next);
        if (rc != 0) return rc;
    }
    rc = SendLoginProof(message, {}, nullptr);
    Disconnect();  // the change logs nobody in
    if (rc == 0 && !record.CheckServerProof(message)) rc = kErrorAccessDenied;
    if (rc == 0) rc = update.Commit();
    // Whether the server took the proof is not known: the next login settles it.
    if (rc != 0) update.Keep();
    return rc;
}

}  // namespace Varnock
