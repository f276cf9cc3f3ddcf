// A soft token's login: the same challenge (41) and proof (42) as a USB
// token, with the answer and the proof check computed from the soft token's
// file and pass phrase. Each login moves the soft token to its next secret.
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

int VaultClient::AnswerSoftTokenChallenge(SoftTokenAssociation& record, std::string_view pass_phrase,
                                          uint8_t* block, std::vector<uint8_t>& message) {
    record.SetPassPhrase(pass_phrase);
    bool unknown = false;
    const int rc = RequestSoftTokenChallenge(record.token_id, record.login_counter, message, unknown);
    if (rc != 0) {
        if (unknown) DeleteSoftTokenFile(record.token_id);
        return rc;
    }
    if (!record.AnswerChallenge(message, block)) return kErrorAccessDenied;
    message.resize(kLoginBlockSize, 0);
    return 0;
}

int VaultClient::AnswerSoftTokenChallengeOrPrepared(SoftTokenAssociation& record,
                                                    std::string_view pass_phrase, uint8_t* block,
                                                    std::vector<uint8_t>& message) {
    const int rc = AnswerSoftTokenChallenge(record, pass_phrase, block, message);
    if (rc != kErrorAccessDenied) return rc;
    // Refused: when an earlier proof's answer was lost, the server may have
    // moved to the secret prepared then. One more exchange with it; the one
    // that works is kept.
    SoftTokenAssociation prepared;
    if (ReadPreparedSoftTokenFile(record.token_id, prepared) != 0) return rc;
    if (AnswerSoftTokenChallenge(prepared, pass_phrase, block, message) != 0) return rc;
    if (int promoted = PromotePreparedSoftTokenFile(record.token_id); promoted != 0) return promoted;
    record = std::move(prepared);
    return 0;
}

int VaultClient::LoginWithSoftTokenUnlocked(const TokenId& id, std::string_view pass_phrase,
                                            std::string_view session_code) {
    VaultClientState& s = *session_;
    if (s.self_test_failed) return kErrorGenFailure;
    uint8_t block[kSessionBlockSize];
    Platform::WipeOnExit<uint8_t[kSessionBlockSize]> wipe_block(block);
    if (!MakeSessionCodeBlock(session_code, block)) return kErrorInvalidParameter;
    const bool with_code = !session_code.empty();

    const std::string identity = FormatTokenId(id);
    if (const int restarted = RestartSessionForIdentity(id); restarted != 0) return restarted;
    auto set_session_token = [&] {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.session_token = id;
    };
    set_session_token();
    // A login that carries a session code always runs: the server ties the
    // web session to it.
    if (s.identities.count(identity) != 0 && !with_code) return 0;

    SoftTokenAssociation record;
    int rc = ReadSoftTokenFile(id, record);
    if (rc != 0) return rc;
    const VaultClientStatus now = GetSessionInfo();
    if (!now.connected || CompareNoCase(record.host, now.server_host) != 0 || record.port != now.server_port)
        return kErrorNotConnected;
    rc = HelloWithRedirect(id);
    if (rc != 0) return rc;
    set_session_token();

    rc = ReadSoftTokenFile(id, record);
    if (rc != 0) return rc;
    std::vector<uint8_t> message;
    rc = AnswerSoftTokenChallengeOrPrepared(record, pass_phrase, with_code ? block : nullptr, message);
    if (rc != 0) return rc;

    // The server moves to the next secret when it accepts the proof: the
    // file that holds it is written and synced before, and only put in place
    // once the server's proof matches.
    SoftTokenFileUpdate update;
    {
        SoftTokenAssociation next;
        if (!record.StateAfterProof(next)) return kErrorGenFailure;
        rc = update.Prepare(next);
        if (rc != 0) return rc;
    }
    rc = SendLoginProof(message, session_code, with_code ? block : nullptr);
    uint8_t keys[2 * kSoftTokenSecretSize];  // the next secret N, then the key A'
    Platform::WipeOnExit<uint8_t[2 * kSoftTokenSecretSize]> wipe_keys(keys);
    uint8_t* next_secret = keys;
    uint8_t* send_key = keys + kSoftTokenSecretSize;
    if (rc == 0 && !record.CheckServerProof(message, send_key, next_secret)) rc = kErrorAccessDenied;
    if (rc == 0) rc = update.Commit();
    if (rc != 0) {
        // Whether the server took the proof is not known: keep what it may
        // now hold, for the next login to settle.
        update.Keep();
        return rc;
    }

    uint8_t receive_key[kSha256Size];
    Platform::WipeOnExit<uint8_t[kSha256Size]> wipe_receive(receive_key);
    if (Sha256(keys, sizeof(keys), receive_key) != 0) return kErrorGenFailure;
    rc = Rekey(receive_key, send_key);
    if (rc != 0) return rc;

    s.identities[identity] = 1;
    {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.authenticated = 1;
    }
    StoreCachedCredentials(id, pass_phrase);
    return 0;
}

}  // namespace Varnock
