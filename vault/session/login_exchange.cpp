// The messages of a token login (41, 42, 43, 5A). The decisions around them
// are the login's; here each command is built, sent and its reply read.
#include <algorithm>

#include "vault/session/command_reply.h"
#include "vault/session_code.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr uint32_t kChallengeCommand = 0x41;
constexpr uint32_t kProofCommand = 0x42;
constexpr uint32_t kRegisterCommand = 0x43;
constexpr uint32_t kRelayCommand = 0x5A;
// The challenge, proof and relay replies carry their value under this tag. For a registration only
// the status from Transact counts.
constexpr uint32_t kReplyValueTag = 0x20;

// Finds the command's element in the reply and in it the first value element.
bool FindReplyValue(const std::vector<uint8_t>& reply, uint32_t command, TlvReader& value) {
    // On success the reader stands on the value element itself, so the caller can take its length
    // and bytes directly.
    value = TlvReader(reply, false);
    return value.Find(command) && value.Enter() && value.Find(kReplyValueTag);
}

// The reply value copied into the front of 164 zero bytes; 87 when missing or longer.
int CopyLoginBlock(const std::vector<uint8_t>& reply, uint32_t command, std::vector<uint8_t>& block) {
    // The block must already have kLoginBlockSize zero bytes, because the copy neither grows nor
    // clears it. A value of 100 bytes fills bytes 0 to 99 and leaves 100 to 163 zero.
    TlvReader value;
    if (!FindReplyValue(reply, command, value) || value.ValueLength() > kLoginBlockSize)
        return kErrorInvalidParameter;
    std::copy(value.Value(), value.Value() + value.ValueLength(), block.begin());
    return 0;
}

}  // namespace

int VaultClient::RequestTokenChallenge(const TokenId& id, std::vector<uint8_t>& challenge) {
    // Sized and zeroed before the request, so the copy at the end has room and a failed call
    // leaves only zeros.
    challenge.assign(kLoginBlockSize, 0);
    TlvBuffer request(16);
    request.AppendBytes(0x04, id.bytes.data(), id.bytes.size());
    request.Enclose(kChallengeCommand);
    std::vector<uint8_t> reply;
    const int status = Transact(request, reply, kReplyTimeoutMs);
    if (status != 0) return status;
    return CopyLoginBlock(reply, kChallengeCommand, challenge);
}

// The block works in both directions: it goes out as the token's answer and comes back as the
// server's proof.
int VaultClient::SendLoginProof(std::vector<uint8_t>& block, std::string_view session_code,
                                const uint8_t* encrypted_block, bool* answered) {
    // Set before the first return, so a session code of the wrong length is reported as not
    // answered.
    if (answered != nullptr) *answered = false;
    // An empty code is valid and leaves element 05 out; otherwise only the exact length is
    // accepted.
    if (!session_code.empty() && session_code.size() != kSessionCodeLength) return kErrorInvalidParameter;
    block.resize(kLoginBlockSize, 0);
    TlvBuffer request(kLoginBlockSize + 48);
    request.AppendBytes(0x04, block.data(), block.size());
    if (encrypted_block != nullptr) request.AppendBytes(0x06, encrypted_block, kSessionBlockSize);
    if (!session_code.empty()) request.AppendString(0x05, std::string(session_code));
    request.Enclose(kProofCommand);
    // The answer is in the request by now. Without this, a proof shorter than 164 bytes would keep
    // the tail of the answer behind it.
    std::fill(block.begin(), block.end(), 0);
    std::vector<uint8_t> reply;
    const int status = Transact(request, reply, kReplyTimeoutMs);
    // Read before the status check, so that a refusal by the server still counts as answered,
    // while a reply without a readable status does not.
    if (answered != nullptr) *answered = ReplyCarriesStatus(reply);
    if (status != 0) return status;
    return CopyLoginBlock(reply, kProofCommand, block);
}

int VaultClient::RegisterTokenBlob(const std::vector<uint8_t>& registration_data, const TokenId& blob83_id,
                                   const TokenId& blob82_id, const std::string& name,
                                   const std::string& group_text_8c, const std::string& group_text_8d,
                                   const std::vector<uint8_t>& registration_blobs,
                                   const std::vector<TokenId>& groups) {
    TlvBuffer request(512);
    request.AppendBytes(0x04, registration_data);
    request.AppendBytes(0x05, blob83_id.bytes.data(), blob83_id.bytes.size());
    request.AppendBytes(0x07, blob82_id.bytes.data(), blob82_id.bytes.size());
    request.AppendString(0x06, name);
    request.AppendString(0x0B, group_text_8c);
    request.AppendString(0x0C, group_text_8d);
    request.AppendBytes(0x08, registration_blobs);
    // Each group gets its own 09 element; an empty list adds none.
    for (const TokenId& group : groups) request.AppendBytes(0x09, group.bytes.data(), group.bytes.size());
    request.Enclose(kRegisterCommand);
    std::vector<uint8_t> reply;
    return Transact(request, reply, kReplyTimeoutMs);
}

int VaultClient::RelayTokenChallenge(const TokenId& applet_id, const std::vector<uint8_t>& challenge,
                                     std::vector<uint8_t>& answer) {
    // Emptied first, so an early return cannot leave the bytes of a former answer.
    answer.clear();
    TlvBuffer request(challenge.size() + 32);
    request.AppendBytes(0x04, applet_id.bytes.data(), applet_id.bytes.size());
    request.AppendBytes(0x05, challenge);
    request.Enclose(kRelayCommand);
    std::vector<uint8_t> reply;
    const int status = Transact(request, reply, kReplyTimeoutMs);
    if (status != 0) return status;
    TlvReader value;
    if (!FindReplyValue(reply, kRelayCommand, value)) return kErrorInvalidParameter;
    // The answer takes the length of the value; the 164-byte limit and zero padding of the login
    // blocks do not apply here.
    value.GetBytes(answer);
    return 0;
}

}  // namespace Varnock
