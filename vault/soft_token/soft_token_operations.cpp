// Whole soft tokens: listing those stored here, creating one with a server,
// and changing a soft token's pass phrase with the server's consent.
#include <algorithm>

#include "vault/no_case.h"
#include "vault/session/command_reply.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr uint32_t kRegisterCommand = 0x43;
constexpr int kConnectTimeoutMs = 10000;

}  // namespace

std::vector<SoftTokenListEntry> VaultClient::ListSoftTokens(const std::string& host, int port) {
    StateLockGuard guard(SessionLock());
    // Writes a killed process left behind; never one that is still running.
    RemoveStaleSoftTokenTemporaries();
    std::vector<int64_t> times;
    const std::vector<TokenId> ids = EnumerateSoftTokenFiles(&times);
    std::vector<SoftTokenListEntry> entries;
    if (ids.empty() || ids.size() != times.size()) return entries;
    for (size_t i = 0; i < ids.size(); ++i) {
        SoftTokenAssociation record;
        const int read = ReadSoftTokenFile(ids[i], record);
        if (read == kErrorFileCorrupt) SetDamagedFileAside(ids[i]);
        if (read != 0) continue;
        if (!host.empty() && (CompareNoCase(record.host, host) != 0 || record.port != port)) continue;
        entries.push_back({ids[i], record.account, record.host, record.port, times[i], record.login_counter});
    }
    // Newest first; equal times keep the order the system listed them in.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const SoftTokenListEntry& a, const SoftTokenListEntry& b) { return a.file_time > b.file_time; });
    return entries;
}

void VaultClient::SetDamagedFileAside(const TokenId& id) {
    // Not while another process works on the soft token; checked again under its lock.
    SoftTokenLock lock;
    SoftTokenAssociation record;
    std::string kept;
    if (!lock.TryAcquire(id) || ReadSoftTokenFile(id, record) != kErrorFileCorrupt ||
        SetDamagedSoftTokenFileAside(id, kept) != 0)
        return;
    std::lock_guard<std::mutex> damaged(damaged_mutex_);
    damaged_soft_tokens_.push_back({id, kept});
}

std::vector<DamagedSoftToken> VaultClient::TakeDamagedSoftTokens() {
    std::lock_guard<std::mutex> damaged(damaged_mutex_);
    std::vector<DamagedSoftToken> taken;
    taken.swap(damaged_soft_tokens_);
    return taken;
}

int VaultClient::RegisterSoftTokenBlob(const std::vector<uint8_t>& request_blob, const std::string& account,
                                       const TokenId& id, bool* answered) {
    TlvBuffer request(1088);
    request.AppendBytes(0x04, request_blob);
    request.AppendString(0x06, account);
    request.AppendBytes(0x0A, id.bytes.data(), id.bytes.size());
    request.Enclose(kRegisterCommand);
    std::vector<uint8_t> reply;
    const int rc = Transact(request, reply, kReplyTimeoutMs);
    if (answered != nullptr) *answered = ReplyCarriesStatus(reply);
    return rc;
}

// The new soft token is written as a pending image before its registration
// goes out; a stored one (a reset) stays the file until the server has
// taken the new one, and then the new one replaces it.
int VaultClient::CreateSoftToken(const std::string& host, int port, const TokenId& id, uint32_t counter,
                                 const std::string& account, std::string_view pass_phrase,
                                 const std::string& label, bool overwrite) {
    SoftTokenAssociation record;
    StateLockGuard guard(SessionLock());
    SoftTokenLock lock;
    int rc = lock.Acquire(id);
    if (rc != 0) return rc;
    {
        SoftTokenAssociation existing;
        const int read = ReadSoftTokenFile(id, existing);
        if (read == 0 && !overwrite) return kErrorAlreadyExists;
        // A damaged file is replaced, but kept aside for the user first.
        if (read == kErrorFileCorrupt) {
            std::string kept;
            rc = SetDamagedSoftTokenFileAside(id, kept);
            if (rc != 0) return rc;
            std::lock_guard<std::mutex> damaged(damaged_mutex_);
            damaged_soft_tokens_.push_back({id, kept});
        }
    }
    std::vector<uint8_t> request_blob;
    if (!record.Create(id, counter, host, account, pass_phrase, request_blob, port, label))
        return kErrorGenFailure;
    // Whatever may log in today: the file, or states a lost reply left.
    SoftTokenAssociation stored;
    const bool replaces = ReadSoftTokenFile(id, stored) == 0 || !PendingSoftTokenFiles(id).empty();

    std::string registered;
    rc = WritePendingSoftTokenFile(record, registered);
    if (rc != 0) return rc;
    rc = ConnectUnlocked(record.host, record.port, kConnectTimeoutMs);
    if (rc == 0) rc = HelloWithRedirect(id);
    bool answered = false;
    if (rc == 0) {
        rc = RegisterSoftTokenBlob(request_blob, account, id, &answered);
        if (rc != 0 && !answered) {
            // Sent and not answered: the server may hold either soft token.
            // A new one becomes the file (there is nothing to lose); a reset
            // keeps both until a login settles which one the server has.
            if (!replaces) PromotePendingSoftTokenFile(id, registered);
            return kErrorOutcomeUnknown;
        }
    }
    if (rc != 0) {
        // Refused, or never sent: nothing changed on the server.
        DiscardPendingSoftTokenFile(registered);
        return rc;
    }
    // Registered: the server now holds the new secret, the old one is gone there.
    rc = PromotePendingSoftTokenFile(id, registered);
    if (rc != 0) return kErrorOutcomeUnknown;

    // The first login moves the secret on.
    bool settled = true;
    rc = LoginWithSoftTokenLocked(lock, id, record.host, record.port, pass_phrase, {}, &settled);
    if (rc == 0) return 0;
    if (!settled) return kErrorOutcomeUnknown;
    // A new soft token the server refuses is not kept. A reset's is: the
    // server took it and nothing else logs in any more.
    if (!replaces) {
        DeleteSoftTokenFile(lock, id);
        return rc;
    }
    return 0;
}

int VaultClient::ChangeSoftTokenPassPhrase(const TokenId& id, std::string_view pass_phrase,
                                           std::string_view new_pass_phrase, const std::string& new_account,
                                           const std::string& new_label) {
    StateLockGuard guard(SessionLock());
    SoftTokenAssociation record;
    int rc = ReadSoftTokenFileOrPending(id, record);
    if (rc != 0) return rc;
    rc = ConnectUnlocked(record.host, record.port, kConnectTimeoutMs);
    if (rc == 0) rc = HelloWithRedirect(id);
    if (rc != 0) return rc;
    SoftTokenLock lock;
    rc = lock.Acquire(id);
    if (rc != 0) return rc;

    // Before the proof goes out: the next secret under the new pass phrase
    // (what the file becomes) and under the current one, so that whichever
    // the user tries after a lost reply, the secret the server moved to is there.
    const SoftTokenPrepare prepare = [&](const SoftTokenAssociation& next, std::vector<std::string>& pending) {
        SoftTokenAssociation changed = next;
        if (!changed.ChangePassPhrase(new_pass_phrase)) return kErrorGenFailure;
        if (!new_account.empty()) changed.account = new_account;
        if (!new_label.empty()) changed.label = new_label;
        const SoftTokenAssociation* images[] = {&changed, &next};
        for (const SoftTokenAssociation* image : images) {
            pending.emplace_back();
            if (const int written = WritePendingSoftTokenFile(*image, pending.back()); written != 0) return written;
        }
        return 0;
    };
    SoftTokenProof proof;
    rc = ProveSoftToken(lock, id, record.host, record.port, pass_phrase, nullptr, {}, prepare, proof);
    Disconnect();  // the change logs nobody in
    if (rc != 0 && !proof.settled) return kErrorOutcomeUnknown;
    return rc;
}

}  // namespace Varnock
