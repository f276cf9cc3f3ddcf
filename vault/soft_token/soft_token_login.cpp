// A soft token's login: the same challenge (41) and proof (42) as a USB
// token, with the answer and the proof check computed from the soft token's
// file and pass phrase. Each login moves the soft token to its next secret.
#include <cstring>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "vault/no_case.h"
#include "vault/session_code.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr uint32_t kChallengeCommand = 0x41;

}  // namespace

int VaultClient::LoginWithSoftToken(const TokenId& id, std::string_view pass_phrase,
                                    std::string_view session_code) {
    StateLockGuard guard(SessionLock());
    return LoginWithSoftTokenUnlocked(id, pass_phrase, session_code);
}

int VaultClient::RequestSoftTokenChallenge(const TokenId& id, uint32_t counter,
                                           std::vector<uint8_t>& challenge, bool& unknown) {
    challenge.assign(kLoginBlockSize, 0);
    unknown = false;
    TlvBuffer request(24);
    request.AppendBytes(0x04, id.bytes.data(), id.bytes.size());
    request.AppendInteger(0x05, counter);
    request.Enclose(kChallengeCommand);
    std::vector<uint8_t> reply;
    const int status = Transact(request, reply, kReplyTimeoutMs);

    // The reply is read whatever the status: it says whether the token is unknown.
    int result = kErrorInvalidParameter;
    TlvReader reader(reply, false);
    if (reader.Find(kChallengeCommand) && reader.Enter()) {
        TlvReader flag = reader;
        if (flag.Find(0x21) && flag.GetInteger() != 0) unknown = true;
        if (reader.Find(0x20) && reader.ValueLength() <= kLoginBlockSize) {
            std::copy(reader.Value(), reader.Value() + reader.ValueLength(), challenge.begin());
            result = 0;
        }
    }
    return status != 0 ? status : result;
}

int VaultClient::ProveSoftTokenState(SoftTokenAssociation& record, std::string_view pass_phrase,
                                     const uint8_t* block, std::string_view session_code,
                                     const SoftTokenPrepare& prepare, SoftTokenProof& proof) {
    proof.settled = true;
    proof.refused = proof.unknown = false;
    record.SetPassPhrase(pass_phrase);
    std::vector<uint8_t> message;
    Platform::WipeSecretOnExit wipe_message(message);
    int rc = RequestSoftTokenChallenge(record.token_id, record.login_counter, message, proof.unknown);
    if (rc != 0) {
        proof.refused = !IsAnswerLost(rc) && rc != kCancelledByUser;
        return rc;
    }
    // Each state encrypts its own copy of the session-code block.
    uint8_t sealed[kSessionBlockSize];
    Platform::WipeOnExit<uint8_t[kSessionBlockSize]> wipe_sealed(sealed);
    if (block != nullptr) std::memcpy(sealed, block, sizeof(sealed));
    if (!record.AnswerChallenge(message, block != nullptr ? sealed : nullptr)) return kErrorAccessDenied;
    message.resize(kLoginBlockSize, 0);

    // The server moves on when it accepts the proof: what it moves to is on
    // disk, synced, before the proof goes out.
    std::vector<std::string> pending;
    {
        SoftTokenAssociation next;
        if (!record.StateAfterProof(next)) return kErrorGenFailure;
        rc = prepare(next, pending);
        if (rc != 0 || pending.empty()) {
            for (const std::string& name : pending) DiscardPendingSoftTokenFile(name);
            return rc != 0 ? rc : kErrorGenFailure;
        }
    }
    bool answered = false;
    rc = SendLoginProof(message, session_code, block != nullptr ? sealed : nullptr, &answered);
    if (rc != 0 && answered) {
        // The server refused the proof: it stays where it was.
        for (const std::string& name : pending) DiscardPendingSoftTokenFile(name);
        proof.refused = rc != kCancelledByUser;
        return rc;
    }
    uint8_t* next_secret = proof.keys;
    uint8_t* send_key = proof.keys + kSoftTokenSecretSize;
    // A proof that does not match still came from a server that took the
    // answer: the pending images stay as well.
    if (rc == 0 && !record.CheckServerProof(message, send_key, next_secret)) rc = kErrorAccessDenied;
    if (rc == 0) rc = PromotePendingSoftTokenFile(record.token_id, pending.front());
    if (rc != 0) proof.settled = false;
    return rc;
}

int VaultClient::ProveSoftToken(const SoftTokenLock& held, const TokenId& id, const std::string& host, int32_t port,
                                std::string_view pass_phrase, const uint8_t* block, std::string_view session_code,
                                const SoftTokenPrepare& prepare, SoftTokenProof& proof) {
    std::vector<std::string> sources = PendingSoftTokenFiles(id);
    sources.insert(sources.begin(), std::string());  // the file itself first
    int result = kErrorFileNotFound;
    bool tried = false;
    for (const std::string& source : sources) {
        SoftTokenAssociation record;
        const int read = source.empty() ? ReadSoftTokenFile(id, record) : ReadPendingSoftTokenFile(id, source, record);
        if (read != 0) {
            if (source.empty() && read != kErrorFileNotFound) result = read;
            continue;
        }
        // A state of another server is that server's to settle.
        if (CompareNoCase(record.host, host) != 0 || record.port != port) continue;
        const int rc = ProveSoftTokenState(record, pass_phrase, block, session_code, prepare, proof);
        if (rc == 0) return 0;
        if (proof.unknown) {
            // The server the soft token belongs to no longer knows it.
            DeleteSoftTokenFile(held, id);
            return rc;
        }
        if (!proof.refused) return rc;
        // Refused: the server may hold a state that a lost reply left pending.
        // A damaged file stays the answer when no other state is taken.
        if (!tried && result == kErrorFileNotFound) result = rc;
        tried = true;
    }
    return result;
}

int VaultClient::LoginWithSoftTokenUnlocked(const TokenId& id, std::string_view pass_phrase,
                                            std::string_view session_code) {
    VaultClientState& s = *session_;
    if (s.self_test_failed) return kErrorGenFailure;
    uint8_t block[kSessionBlockSize];
    Platform::WipeOnExit<uint8_t[kSessionBlockSize]> wipe_block(block);
    if (!MakeSessionCodeBlock(session_code, block)) return kErrorInvalidParameter;

    if (const int restarted = RestartSessionForIdentity(id); restarted != 0) return restarted;
    {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.session_token = id;
    }
    // A login that carries a session code always runs: the server ties the
    // web session to it.
    if (s.identities.count(FormatTokenId(id)) != 0 && session_code.empty()) return 0;

    SoftTokenAssociation record;
    int rc = ReadSoftTokenFileOrPending(id, record);
    if (rc != 0) return rc;
    const VaultClientStatus now = GetSessionInfo();
    if (!now.connected || CompareNoCase(record.host, now.server_host) != 0 || record.port != now.server_port)
        return kErrorNotConnected;
    rc = HelloWithRedirect(id);
    if (rc != 0) return rc;
    // One process at a time moves a soft token on.
    SoftTokenLock lock;
    rc = lock.Acquire(id);
    if (rc != 0) return rc;
    return LoginWithSoftTokenLocked(lock, id, record.host, record.port, pass_phrase, session_code, nullptr);
}

int VaultClient::LoginWithSoftTokenLocked(const SoftTokenLock& held, const TokenId& id, const std::string& host,
                                          int32_t port, std::string_view pass_phrase, std::string_view session_code,
                                          bool* settled) {
    VaultClientState& s = *session_;
    if (settled != nullptr) *settled = true;
    uint8_t block[kSessionBlockSize];
    Platform::WipeOnExit<uint8_t[kSessionBlockSize]> wipe_block(block);
    if (!MakeSessionCodeBlock(session_code, block)) return kErrorInvalidParameter;
    const bool with_code = !session_code.empty();
    {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.session_token = id;
    }

    const SoftTokenPrepare prepare = [](const SoftTokenAssociation& next, std::vector<std::string>& pending) {
        pending.emplace_back();
        return WritePendingSoftTokenFile(next, pending.back());
    };
    SoftTokenProof proof;
    int rc =
        ProveSoftToken(held, id, host, port, pass_phrase, with_code ? block : nullptr, session_code, prepare, proof);
    if (rc != 0) {
        if (settled != nullptr) *settled = proof.settled;
        return rc;
    }

    uint8_t receive_key[kSha256Size];
    Platform::WipeOnExit<uint8_t[kSha256Size]> wipe_receive(receive_key);
    if (Sha256(proof.keys, sizeof(proof.keys), receive_key) != 0) return kErrorGenFailure;
    rc = Rekey(receive_key, proof.keys + kSoftTokenSecretSize);
    if (rc != 0) return rc;

    s.identities[FormatTokenId(id)] = 1;
    {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.authenticated = 1;
    }
    StoreCachedCredentials(id, pass_phrase);
    return 0;
}

}  // namespace Varnock
