// A USB token's login: the server's challenge, the token's answer, the
// server's proof checked by the token, which only then hands out the two
// session keys. A token the server does not know registers first; a group
// login follows the token's own login. Also the online approval through the
// server and the reconnect-and-login for a vault on another server.
#include "platform/secure_memory.h"
#include "vault/net/host_check.h"
#include "vault/session_code.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr int kDefaultPort = 443;
constexpr int kReconnectTimeoutMs = 10000;
// Token results the login tells apart.
constexpr int kTokenNoFittingKey = 6;
constexpr int kTokenLocked = 16;
// Registration needs names, key blobs and groups, which the login's own reads with flags 0 do not
// ask for.
constexpr uint32_t kRegistrationInfoFlags = kInfoDescription | kInfoKeyBlobs | kInfoGroups;
constexpr uint8_t kApprovalReference = 0xA7;
constexpr uint8_t kApprovalAlgorithm = 0x0C;

// Closes the token session it opened, on every path.
class PeerSession {
public:
    PeerSession(TokenLoginPeer &peer, uint32_t rights) : peer_(peer), result_(peer.OpenSession(rights)) {}
    ~PeerSession() {
        // A session that failed to open is not closed.
        if (result_ == 0) peer_.CloseSession();
    }
    // A copy would close the same token session a second time.
    PeerSession(const PeerSession &) = delete;
    PeerSession &operator=(const PeerSession &) = delete;
    int result() const { return result_; }

private:
    TokenLoginPeer &peer_;
    int result_;
};

std::string GroupNotFoundText(const std::string &model) {
    return "Access was denied for this " + model + ". The required Group was not found.";
}

std::string AssociationMismatchText(const std::string &model) {
    return "The association on the server does not match the key on this " + model + ". If this " + model +
           " has been cleared by a Master then the old association must be "
           "removed from the server as well.";
}

}  // namespace

// Takes the session lock for the whole login. Code that already holds it calls
// LoginWithTokenUnlocked instead.
int VaultClient::LoginWithToken(TokenLoginPeer &token, const TokenId *group, std::string_view session_code) {
    StateLockGuard guard(SessionLock());
    return LoginWithTokenUnlocked(token, group, session_code, true);
}

// Needs the session lock held. A null group means the token's own login; hello_first is false
// where the session has already been greeted, as in the nested login below.
int VaultClient::LoginWithTokenUnlocked(TokenLoginPeer &token, const TokenId *group,
                                        std::string_view session_code, bool hello_first) {
    VaultClientState &s = *session_;
    if (s.self_test_failed) return kErrorGenFailure;
    uint8_t block[kSessionBlockSize];
    Platform::WipeOnExit<uint8_t[kSessionBlockSize]> wipe_block(block);
    if (!MakeSessionCodeBlock(session_code, block)) return kErrorInvalidParameter;
    const bool with_code = !session_code.empty();

    TokenLoginPeer::Info info;
    if (token.GetInfo(0, info) != 0) return kErrorGenFailure;
    // The status has its own mutex, held just for the write and never across a server exchange.
    auto set_session_token = [&] {
        std::lock_guard<std::mutex> lock(s.status_mutex);
        s.status.session_token = info.applet_id;
    };
    if (const int rc = RestartSessionForIdentity(info.applet_id); rc != 0) return rc;
    set_session_token();

    const TokenId identity = group != nullptr ? *group : info.stored_id;
    const std::string identity_text = FormatTokenId(identity);
    // A "group" that is the token's own identifier is the token's own login:
    // the server switches to its keys, so the client must as well.
    const bool own_login = identity == info.stored_id;
    // An identity already logged in needs no second exchange, unless a session code has to be
    // delivered: that travels only with the proof, so the login runs again.
    if (s.identities.count(identity_text) != 0 && !with_code) return 0;
    if (hello_first) {
        const int rc = HelloWithRedirect(identity);
        if (rc != 0) return rc;
        // Written again because the hello may have moved the session to another server.
        set_session_token();
    }

    // Opened after the early returns above, which need no token session; every return below closes
    // it.
    PeerSession session(token, info.security_level);
    // The information is read again because the rights change with the session, and opening
    // succeeds even when a right is lacking. With level 0x06 and rights 0x02 the masked value is
    // 0x02, not 0x06, and access is denied.
    if (session.result() != 0 || token.GetInfo(0, info) != 0 ||
        (info.rights & info.security_level) != info.security_level)
        return kErrorAccessDenied;

    // A group login builds on the token's own login, so that is done first if this session lacks
    // it. The null group ends the recursion after one step, and the session code is kept for the
    // group's proof.
    if (group != nullptr && *group != info.stored_id &&
        s.identities.count(FormatTokenId(info.stored_id)) == 0) {
        const int rc = LoginWithTokenUnlocked(token, nullptr, {}, false);
        if (rc != 0) return rc;
    }

    std::vector<uint8_t> buffer;
    int rc = RequestTokenChallenge(identity, buffer);
    // The server does not know this identity yet: register it and ask once more. A second failure
    // goes back to the caller.
    if (rc == kErrorFileNotFound) {
        rc = RegisterTokenAssociation(token, identity);
        if (rc == 0) rc = RequestTokenChallenge(identity, buffer);
    }
    if (rc != 0) return rc;

    // The buffer changes from challenge to answer, and the code block, if there is a code, is
    // encrypted in place. The proof below must therefore be sent after this call.
    const int answered = token.AnswerServerChallenge(buffer, with_code ? block : nullptr);
    // With a message sink the user is told why and the result is kCancelledByUser; without one the
    // caller gets kErrorAccessDenied.
    if (answered == kTokenNoFittingKey) {
        MessageSink *const sink = message_sink.get();
        if (sink == nullptr || sink->callback == nullptr) return kErrorAccessDenied;
        const std::string text =
            own_login ? AssociationMismatchText(info.model_name) : GroupNotFoundText(info.model_name);
        sink->callback(sink->user_data, text.c_str(), kErrorAccessDenied);
        return kCancelledByUser;
    }
    if (answered == kTokenLocked) return kCancelledByUser;
    if (answered != 0) return kErrorGenFailure;
    buffer.resize(kLoginBlockSize, 0);

    rc = SendLoginProof(buffer, session_code, with_code ? block : nullptr);
    if (rc != 0) return rc;
    uint8_t keys[2 * kTokenSessionKeySize];  // session key 2 (send), then session
                                             // key 1 (receive)
    Platform::WipeOnExit<uint8_t[2 * kTokenSessionKeySize]> wipe_keys(keys);
    // The token writes key 2 into bytes 0 to 31 and key 1 into bytes 32 to 63, and only a result
    // of 0 lets them be used.
    if (token.VerifyServerProof(buffer, keys, keys + kTokenSessionKeySize) != 0) return kErrorAccessDenied;
    // A group login keeps the keys of the token's own login.
    if (own_login) {
        // Rekey takes the receive key first, so the two halves are passed in reverse order.
        rc = Rekey(keys + kTokenSessionKeySize, keys);
        if (rc != 0) return rc;
    }
    // Recorded only after the proof and any rekeying have succeeded; an earlier entry would make
    // the next login return 0 without an exchange.
    s.identities[identity_text] = 1;
    std::lock_guard<std::mutex> lock(s.status_mutex);
    s.status.authenticated = 1;
    return 0;
}

// Registers the token itself when the identifier is its stored one, otherwise one of its named
// groups. The session lock must be held, since this exchanges messages with the server.
int VaultClient::RegisterTokenAssociation(TokenLoginPeer &token, const TokenId &id) {
    TokenLoginPeer::Info info;
    if (token.GetInfo(kRegistrationInfoFlags, info) != 0) return kErrorAccessDenied;
    // With no blobs, a single zero byte is sent in element 08 instead of an empty value.
    if (info.registration_blobs.empty()) info.registration_blobs.push_back(0);
    std::string name;
    const bool own = id == info.stored_id;
    if (own) {
        name = info.display_text;
    } else {
        // Only a group the token itself lists can be registered; it also supplies the name to
        // send.
        const int index = FindGroup(info.groups, id);
        if (index < 0) return kErrorAccessDenied;
        name = info.groups[static_cast<size_t>(index)].name;
        info.groups.clear();  // no 09 elements for a group
    }
    std::vector<uint8_t> registration;
    if (token.GetVaultRegistrationData(registration, own ? nullptr : &id) != 0) return kErrorAccessDenied;
    // Without TLS, session keys are agreed first, and the registration is not sent if that fails.
    if (session_->connection->IsTls() != 1) {
        const int rc = AgreeSessionKeys();
        if (rc != 0) return rc;
    }
    std::vector<TokenId> group_ids;
    for (const TokenGroup &g : info.groups) group_ids.push_back(g.id);
    return RegisterTokenBlob(registration, info.blob83_id, info.blob82_id, name, info.group_text_8c,
                             info.group_text_8d, info.registration_blobs, group_ids);
}

// The approval has three steps: the token issues a challenge, the server answers it, and the token
// checks that answer. The same reference and algorithm must be used in both token calls.
int VaultClient::AuthorizeTokenWithServer(TokenLoginPeer &token) {
    // Lives until the function returns, so one token session spans both token calls.
    PeerSession session(token, 0);
    std::vector<uint8_t> challenge;
    if (token.GeneralAuthenticate(kApprovalReference, kApprovalAlgorithm, nullptr, challenge) != 0)
        return kErrorGenFailure;
    std::vector<uint8_t> answer;
    int rc;
    {
        // Only the server exchange holds the session lock.
        StateLockGuard guard(SessionLock());
        TokenLoginPeer::Info info;
        rc = token.GetInfo(0, info);
        if (rc == 0)
            rc = RelayTokenChallenge(info.applet_id, challenge, answer);
        else
            rc = kErrorGenFailure;
    }
    if (rc != 0) return rc;
    std::vector<uint8_t> output;
    // The token's refusal of the relayed answer becomes kErrorInvalidParameter, distinct from
    // kErrorGenFailure when no challenge could be obtained.
    return token.GeneralAuthenticate(kApprovalReference, kApprovalAlgorithm, &answer, output) == 0
               ? 0
               : kErrorInvalidParameter;
}

// Needs the session lock held, as it replaces the connection and then runs an unlocked login.
int VaultClient::ReconnectAndLogin(TokenLoginPeer &token, const std::string &address) {
    // Copied before connecting, because the first server's name and port are put back into the
    // status afterwards.
    const VaultClientStatus first = GetSessionInfo();
    std::string host;
    int port = 0;
    // The address comes from the server: a plain host and port only.
    if (!SplitHostPort(address, kDefaultPort, host, port)) return kErrorInvalidParameter;
    if (ConnectUnlocked(host, port, kReconnectTimeoutMs) != 0) return kErrorTimeout;
    {
        std::lock_guard<std::mutex> lock(session_->status_mutex);
        session_->status.server_host = first.server_host;
        session_->status.server_port = first.server_port;
        session_->status.redirect_address = address;
    }
    TokenLoginPeer::Info info;
    // Without a selected token the login falls back to the cached credentials.
    if (token.GetInfo(0, info) != 0 || IsNullTokenId(info.applet_id))
        return LoginWithCachedCredentialsUnlocked();
    // The connection is new, so the login has to begin with a hello.
    return LoginWithTokenUnlocked(token, nullptr, {}, true);
}

}  // namespace Varnock
