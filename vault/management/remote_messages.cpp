/*
 * Builds and reads the TLV messages for both ends of a relayed management exchange, and splits a
 * fetched request into its parts. Optional request fields are written whenever they are set, so an
 * empty or zero value stays distinct from an absent one. The decoders start from an empty result
 * and accept missing elements, which leaves it to their callers to check what a step needs.
 */
#include "vault/management/remote_messages.h"

#include "token/features/crypto.h"
#include "vault/session/command_reply.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kRemoteReserve = 1088;

// For example, -2 is sent as 4294967294.
void AppendSigned(TlvBuffer& request, uint32_t tag, int64_t value) {
    // Card results are small; a negative one goes as its 32-bit pattern.
    request.AppendInteger(tag, static_cast<uint32_t>(static_cast<int32_t>(value)));
}

}  // namespace

// The identifier is hashed before the text, so the same pass phrase gives a different digest for
// each token.
PassPhraseDigestBytes PassPhraseDigest(const TokenId& id, const std::string& text) {
    std::vector<uint8_t> input(id.bytes.begin(), id.bytes.end());
    input.insert(input.end(), text.begin(), text.end());
    PassPhraseDigestBytes digest{};
    Sha256(input.data(), input.size(), digest.data());
    return digest;
}

TlvBuffer EncodeMasterSide(const MasterSideRequest& r) {
    TlvBuffer request(kRemoteReserve + (r.apdu ? r.apdu->size() : 0));
    if (r.apdu) request.AppendBytes(0x04, *r.apdu);
    if (r.text) request.AppendString(0x05, *r.text);
    if (r.status) request.AppendInteger(0x06, *r.status);
    if (r.token) request.AppendBytes(0x07, r.token->bytes.data(), r.token->bytes.size());
    if (r.flag != 0) request.AppendInteger(0x08, r.flag);
    request.Enclose(kCommandMasterSide);
    return request;
}

int DecodeMasterSide(const std::vector<uint8_t>& reply, MasterSideReply& out) {
    out = MasterSideReply{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandMasterSide, reader)) return kErrorInvalidParameter;
    std::vector<uint8_t>* fields[] = {&out.e20, &out.e21, &out.e22, &out.e23};
    // Elements 20 to 23 fill the four fields in order; one that is missing leaves its field empty.
    for (uint32_t i = 0; i < 4; ++i) {
        if (reader.Find(0x20 + i)) reader.GetBytes(*fields[i]);
    }
    // Narrowed to 32 bits first, so a negative card result sent as its bit pattern comes back
    // negative.
    if (reader.Find(0x24)) out.card_result = static_cast<int32_t>(static_cast<uint32_t>(reader.GetInteger()));
    return 0;
}

TlvBuffer EncodeTokenSide(const TokenSideRequest& r) {
    TlvBuffer request(kRemoteReserve + (r.apdu_reply ? r.apdu_reply->size() : 0));
    if (r.policy_id) request.AppendBytes(0x04, r.policy_id->data(), r.policy_id->size());
    if (r.digest) request.AppendBytes(0x05, r.digest->data(), r.digest->size());
    if (r.apdu_reply) request.AppendBytes(0x06, *r.apdu_reply);
    if (r.card_result) AppendSigned(request, 0x07, *r.card_result);
    if (r.applet_id) request.AppendBytes(0x08, r.applet_id->bytes.data(), r.applet_id->bytes.size());
    if (r.stored_id) request.AppendBytes(0x09, r.stored_id->bytes.data(), r.stored_id->bytes.size());
    request.Enclose(kCommandTokenSide);
    return request;
}

int DecodeTokenSide(const std::vector<uint8_t>& reply, TokenSideReply& out) {
    out = TokenSideReply{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandTokenSide, reader)) return kErrorInvalidParameter;
    if (reader.Find(0x20)) reader.GetBytes(out.apdu);
    if (reader.Find(0x21)) out.text = reader.GetString();
    if (reader.Find(0x22)) out.status = static_cast<uint8_t>(reader.GetInteger());
    return 0;
}

// In the answer to a fetch, e23 is the requesting token's identifier, and e20 is the policy data
// with the policy identifier as its last six bytes. An e20 of 106 bytes gives 100 bytes of data;
// one of exactly six gives empty data, which DecodePolicyData then refuses.
int SplitFetchedRequest(const MasterSideReply& reply, FetchedRequest& out) {
    out = FetchedRequest{};
    if (reply.e23.size() != out.target.bytes.size()) return kErrorInvalidParameter;
    // Without this check the subtraction below would wrap around to a huge size.
    if (reply.e20.size() < out.policy_id.size()) return kErrorInvalidParameter;
    std::copy(reply.e23.begin(), reply.e23.end(), out.target.bytes.begin());
    const size_t data_size = reply.e20.size() - out.policy_id.size();
    out.policy_data.assign(reply.e20.begin(), reply.e20.begin() + data_size);
    std::copy(reply.e20.begin() + data_size, reply.e20.end(), out.policy_id.begin());
    return 0;
}

}  // namespace Varnock
