/*
 * Answers four kinds of vault request, so that a client can register a simulated token, log in
 * with it and get an approval. Serve ties request numbers to the private handlers, which share a
 * table of associations and a record per connection, both guarded by mutex_. A login takes two
 * requests in order: Challenge checks that the identifier is associated and notes it on the
 * connection, then Proof consumes that note, checks the answer and files the new login key.
 * Approve computes with the key that Register, Associate or the latest Proof left in the table.
 */
#include "testkit/token_login_service.h"

#include <algorithm>

#include "token/card/tlv.h"
#include "vault/status.h"

namespace Testkit {
namespace {

using Varnock::TlvReader;
using Varnock::TokenId;

constexpr size_t kBlobSize = 5 + 48;  // identifier and wrapped key

VaultTestServer::Reply Status(uint32_t status) {
    VaultTestServer::Reply reply;
    reply.status = status;
    return reply;
}

bool ReadBytes(const std::vector<uint8_t>& content, uint32_t tag, std::vector<uint8_t>& value) {
    TlvReader reader(content, false);
    if (!reader.Find(tag)) return false;
    reader.GetBytes(value);
    return true;
}

// The length must match exactly, since the value is copied into a fixed array; on false, id is
// left as it was.
bool ReadId(const std::vector<uint8_t>& content, uint32_t tag, TokenId& id) {
    std::vector<uint8_t> value;
    if (!ReadBytes(content, tag, value) || value.size() != id.bytes.size()) return false;
    std::copy(value.begin(), value.end(), id.bytes.begin());
    return true;
}

}  // namespace

void TokenLoginService::Serve(VaultTestServer& server) {
    // The handlers capture this, so the service has to outlive the server's use of them.
    server.SetHandler(0x41, [this](const Request& r) { return Challenge(r); });
    server.SetHandler(0x42, [this](const Request& r) { return Proof(r); });
    server.SetHandler(0x43, [this](const Request& r) { return Register(r); });
    server.SetHandler(0x5A, [this](const Request& r) { return Approve(r); });
}

bool TokenLoginService::Knows(const TokenId& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return associations_.count(id) != 0;
}

void TokenLoginService::Associate(const TokenId& id, const std::vector<uint8_t>& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    associations_[id] = key;
}

bool TokenLoginService::LoggedIn(uint64_t connection, const TokenId& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    // Looked up with find, since operator[] would create a record for a connection that has sent
    // nothing.
    return found != connections_.end() && found->second.identities.count(id) != 0;
}

bool TokenLoginService::LoggedInAsMaster(uint64_t connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    if (found == connections_.end() || !found->second.token) return false;
    const Varnock::TokenKind kind = Varnock::ClassifyTokenId(*found->second.token);
    return kind == Varnock::kTokenKindMaster || kind == Varnock::kTokenKindGrandMaster;
}

std::optional<Varnock::TokenId> TokenLoginService::TokenOf(uint64_t connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    if (found == connections_.end()) return std::nullopt;
    return found->second.token;
}

void TokenLoginService::OnLogin(LoginObserver observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observer_ = std::move(observer);
}

void TokenLoginService::RefuseApprovals(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_approvals_ = refuse;
}

TokenLoginService::Reply TokenLoginService::Challenge(const Request& request) {
    // A request with an element 0x06 goes to KeyShare before an identifier is asked for, so it
    // needs none.
    if (TlvReader(request.content, false).Find(0x06)) return VaultTestServer::KeyShare(request);
    TokenId id;
    if (!ReadId(request.content, 0x04, id)) return Status(Varnock::kErrorInvalidParameter);
    std::lock_guard<std::mutex> lock(mutex_);
    Connection& connection = connections_[request.connection];
    // A new challenge cancels the previous one first, so a refusal below leaves nothing that Proof
    // would accept.
    connection.challenged.reset();
    if (associations_.count(id) == 0) return Status(Varnock::kErrorFileNotFound);
    const SimLoginServer::Block block = connection.login.Challenge(id);
    Reply reply;
    reply.elements = VaultTestServer::Element(0x20, std::vector<uint8_t>(block.begin(), block.end()));
    connection.challenged = id;
    return reply;
}

TokenLoginService::Reply TokenLoginService::Proof(const Request& request) {
    std::vector<uint8_t> answer;
    if (!ReadBytes(request.content, 0x04, answer) || answer.size() != SimLoginServer::kBlock)
        return Status(Varnock::kErrorInvalidParameter);
    std::unique_lock<std::mutex> lock(mutex_);
    Connection& connection = connections_[request.connection];
    SimLoginServer::Block proof;
    const std::optional<TokenId> challenged = connection.challenged;
    // A challenge is good for one proof: it is cleared before the answer is checked, so after a
    // wrong answer the client must ask for a new one.
    connection.challenged.reset();
    if (!challenged || !connection.login.Answer(answer.data(), proof))
        return Status(Varnock::kErrorAccessDenied);
    // The login key replaces the associated one, so a later Approve for this identifier computes
    // with the new key.
    associations_[*challenged] = connection.login.LoginKey();
    connection.identities.insert(*challenged);
    Reply reply;
    reply.elements = VaultTestServer::Element(0x20, std::vector<uint8_t>(proof.begin(), proof.end()));
    // A group login keeps the keys of the token's own login.
    if (connection.token && *connection.token != *challenged) return reply;
    // Reached on the connection's first login and on a repeated login of the same token; both
    // switch keys through rekey.
    connection.token = *challenged;
    // The server receives under the client's send key (the second).
    std::array<uint8_t, 32> receive{}, send{};
    std::copy_n(connection.login.SecondSessionKey().begin(), 32, receive.begin());
    std::copy_n(connection.login.FirstSessionKey().begin(), 32, send.begin());
    reply.rekey = std::make_pair(receive, send);
    // Told outside the lock: the observer may ask this service again.
    const LoginObserver observer = observer_;
    // The observer was copied under the lock, so OnLogin may replace observer_ meanwhile. The
    // reply is returned after the observer has finished.
    lock.unlock();
    if (observer) observer(request.connection, *challenged);
    return reply;
}

TokenLoginService::Reply TokenLoginService::Register(const Request& request) {
    std::vector<uint8_t> data, blob;
    if (!ReadBytes(request.content, 0x04, data)) return Status(Varnock::kErrorInvalidParameter);
    // 64 { 08 the identifier's blob, 09 ..., 0A ... }
    TlvReader reader(data, false);
    if (!reader.Find(0x64) || !reader.Enter() || !reader.Find(0x08))
        return Status(Varnock::kErrorInvalidParameter);
    reader.GetBytes(blob);
    std::vector<uint8_t> key;
    // The blob must be 5 + 48 = 53 bytes: the identifier lies in front in the clear, and the
    // wrapped key starts at offset 5.
    if (blob.size() != kBlobSize || !SimLoginServer::OpenBlob(blob.data() + 5, key))
        return Status(Varnock::kErrorInvalidParameter);
    TokenId id;
    std::copy_n(blob.begin(), id.bytes.size(), id.bytes.begin());
    std::lock_guard<std::mutex> lock(mutex_);
    associations_[id] = key;
    return Status(0);
}

TokenLoginService::Reply TokenLoginService::Approve(const Request& request) {
    TokenId id;
    std::vector<uint8_t> challenge;
    if (!ReadId(request.content, 0x04, id) || !ReadBytes(request.content, 0x05, challenge) ||
        challenge.size() != 16)
        return Status(Varnock::kErrorInvalidParameter);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = associations_.find(id);
    if (it == associations_.end()) return Status(Varnock::kErrorAccessDenied);
    std::vector<uint8_t> answer = SimLoginServer::Ecb(it->second, challenge);
    // Flipping the lowest bit, for example 0x3A to 0x3B, gives an answer of the right length that
    // does not match.
    if (refuse_approvals_) answer[0] ^= 1;
    Reply reply;
    reply.elements = VaultTestServer::Element(0x20, answer);
    return reply;
}

}  // namespace Testkit
