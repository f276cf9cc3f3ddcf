/*
 * Plays the server's side of a soft-token login in three commands. Register stores an account
 * under its token id, Challenge issues a challenge for it and remembers that challenge per
 * connection, and Proof checks the answer against the remembered one and hands the new session
 * keys to the server. A proof therefore needs an earlier successful challenge on the same
 * connection. Accounts, pending challenges and the test's one-shot faults share mutex_.
 */
#include "testkit/login_service.h"

#include "token/card/tlv.h"
#include "vault/status.h"

namespace Testkit {
namespace {

using Varnock::TlvReader;
using Varnock::TokenId;

// Takes the reader by value, so the caller's own reader keeps its position. An id of another
// length is refused, which keeps the copy within the fixed array.
bool ReadId(TlvReader reader, uint32_t tag, TokenId& id) {
    if (!reader.Find(tag) || reader.ValueLength() != id.bytes.size()) return false;
    std::copy(reader.Value(), reader.Value() + id.bytes.size(), id.bytes.begin());
    return true;
}

VaultTestServer::Reply Status(uint32_t status) {
    VaultTestServer::Reply reply;
    reply.status = status;
    return reply;
}

}  // namespace

LoginService::LoginService(VaultTestServer& server) {
    server.SetHandler(0x41, [this](const Request& r) { return Challenge(r); });
    server.SetHandler(0x42, [this](const Request& r) { return Proof(r); });
    server.SetHandler(0x43, [this](const Request& r) { return Register(r); });
}

std::optional<SoftTokenAccount> LoginService::SoftToken(const TokenId& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = soft_tokens_.find(id);
    if (it == soft_tokens_.end()) return std::nullopt;
    return it->second;
}

void LoginService::ForgetSoftToken(const TokenId& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    soft_tokens_.erase(id);
}

std::vector<uint8_t> LoginService::LastSessionBlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_block_;
}

void LoginService::RefuseNextProof(uint32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_next_proof_ = status;
}

void LoginService::DropNextProofReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_next_proof_reply_ = true;
}

LoginService::Reply LoginService::Challenge(const Request& request) {
    TlvReader reader(request.content, false);
    if (reader.Find(0x06)) return VaultTestServer::KeyShare(request);
    TokenId id;
    if (!ReadId(reader, 0x04, id) || !reader.Find(0x05)) return Status(Varnock::kErrorInvalidParameter);
    const uint64_t counter = reader.GetInteger();

    std::lock_guard<std::mutex> lock(mutex_);
    // Dropped before the checks below, so a failed request for a challenge leaves no older one
    // that Proof could still accept.
    challenged_.erase(request.connection);
    auto it = soft_tokens_.find(id);
    if (it == soft_tokens_.end()) {
        Reply reply = Status(Varnock::kErrorFileNotFound);
        reply.elements = VaultTestServer::Element(0x21, std::vector<uint8_t>{1});
        return reply;
    }
    // The client must be where the server is.
    if (counter != it->second.counter) return Status(Varnock::kErrorAccessDenied);
    Reply reply;
    reply.elements = VaultTestServer::Element(0x20, MakeSoftTokenChallenge(it->second));
    // Copied after MakeSoftTokenChallenge has run on the account. The counter is kept too, so
    // Proof can notice that the account has changed.
    challenged_[request.connection] = {id, it->second.next, it->second.challenge, it->second.counter};
    return reply;
}

LoginService::Reply LoginService::Proof(const Request& request) {
    TlvReader reader(request.content, false);
    std::vector<uint8_t> answer, block;
    if (!reader.Find(0x04)) return Status(Varnock::kErrorInvalidParameter);
    reader.GetBytes(answer);
    if (reader.Find(0x06)) reader.GetBytes(block);

    std::lock_guard<std::mutex> lock(mutex_);
    // Comes before the challenge is consumed, so after this refusal the client can still send its
    // proof on the same connection. Zero means that no refusal is set.
    if (refuse_next_proof_ != 0) {
        const uint32_t status = refuse_next_proof_;
        refuse_next_proof_ = 0;
        return Status(status);
    }
    auto challenged = challenged_.find(request.connection);
    if (challenged == challenged_.end()) return Status(Varnock::kErrorAccessDenied);
    const Challenged asked = challenged->second;
    // A challenge serves one proof, right or wrong; another attempt needs a new challenge.
    challenged_.erase(challenged);
    auto known = soft_tokens_.find(asked.id);
    // The account may have been forgotten, or registered again with another counter, since the
    // challenge was given.
    if (known == soft_tokens_.end() || known->second.counter != asked.counter)
        return Status(Varnock::kErrorAccessDenied);
    SoftTokenAccount& token = known->second;
    // This connection's challenge, whatever other connections asked meanwhile.
    token.next = asked.next;
    token.challenge = asked.challenge;
    token.challenged = true;
    std::vector<uint8_t> proof;
    SoftTokenLoginKeys keys;
    if (!ProveSoftTokenLogin(token, answer, block, proof, keys)) return Status(Varnock::kErrorAccessDenied);
    last_block_ = keys.block;
    Reply reply;
    // Reached only by a proof that was accepted, so refused ones don't use up the flag. The
    // account and last_block_ keep their changes while the client gets no proof, as when a
    // connection breaks just after a login.
    if (drop_next_proof_reply_) {
        drop_next_proof_reply_ = false;
        reply.close = true;
        return reply;
    }
    reply.elements = VaultTestServer::Element(0x20, proof);
    reply.rekey = std::make_pair(keys.receive, keys.send);
    return reply;
}

LoginService::Reply LoginService::Register(const Request& request) {
    TlvReader reader(request.content, false);
    TokenId id;
    if (!ReadId(reader, 0x0A, id)) return Status(Varnock::kErrorNotSupported);
    std::vector<uint8_t> blob;
    if (!reader.Find(0x04) || !reader.Find(0x06)) return Status(Varnock::kErrorInvalidParameter);
    // The presence check left the reader at 06, so 04 has to be found again before its bytes are
    // read.
    reader.Find(0x04);
    reader.GetBytes(blob);
    reader.Find(0x06);
    SoftTokenAccount token;
    token.account = reader.GetString();
    if (!OpenSoftTokenRequest(blob, token.secret, token.counter))
        return Status(Varnock::kErrorInvalidParameter);
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored only once the blob has opened. An id that is already known gets its whole account
    // replaced, counter included.
    soft_tokens_[id] = token;
    return Status(0);
}

}  // namespace Testkit
