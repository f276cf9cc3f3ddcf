/*
 * Turns a management policy into a TLV object and back, and seals that object with the token's
 * vault cipher. Sealed data starts with the head of a vault key record in the clear, followed by
 * the enciphered SHA-256 digest and encoding. Opening it reverses the cipher, compares the digest
 * and only then parses. Plain TLV is accepted too unless the caller asks for sealed data only, and
 * both forms end in DecodePolicy.
 */
#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"
#include "vault/management/management_policy.h"
#include "vault/status.h"
#include "vault/vault_key_settings.h"

namespace Varnock {
namespace {

constexpr size_t kPolicyReserve = 4160;
// Source data of a duplicate, in the current and the older form.
constexpr size_t kLegacySourceToken = 164;
// The sum of the older token form, the name table and the Master block: 164 + 63 * 32 + 3339 =
// 5519.
constexpr size_t kLegacySourceMaster = 5519;
constexpr size_t kLegacyNameFields = 63;
constexpr size_t kLegacyNameSize = 32;
constexpr size_t kLegacyMasterBlock = 3339;

// Goes through 32 bits so that a negative value is not sign-extended to 64: -1 is written as
// 4294967295, and Signed32 turns that back into -1.
uint64_t Unsigned32(int32_t value) {
    return static_cast<uint32_t>(value);
}
int32_t Signed32(uint64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool IsNull(const TokenId& id) {
    return IsNullTokenId(id);
}

void AppendText(TlvBuffer& out, uint32_t tag, const std::string& text) {
    out.AppendString(tag, text);
}

// Reads exactly five bytes, so the caller must have checked the length first.
TokenId BytesToId(const uint8_t* bytes) {
    TokenId id;
    std::copy(bytes, bytes + 5, id.bytes.begin());
    return id;
}

// The first element with the tag, searched from the start of the object.
bool FindFirst(TlvReader& reader, uint32_t tag) {
    return reader.Find(tag);
}

// Sets the values that stand when an optional element is missing. Without 09, for example, the
// type stays a modification, which in turn makes a missing 16 count as a full modification. The
// policy is not valid again until DecodePolicy has got through every step.
void ResetPolicy(ManagementPolicy& p) {
    p.valid = 0;
    p.policy_id = ItemId{};
    p.name.clear();
    p.pass_phrase.clear();
    p.usable_until = 0;
    p.max_uses = 0;
    p.target = TokenId{{0, 0, 0, 0, 0}};
    TokenOperationRequest& r = p.request;
    r.type = kOperationModify;
    r.securityLevel = 1;
    r.modelGiven = 0;
    r.modelCode = 0;
    r.lockGiven = 0;
    r.fullModification = 0;
    r.groups.clear();
    r.pivKeysGiven = 0;
    r.flashGiven = 0;
    r.finalFlashMode = 0;
    r.sourceId = TokenId{{0, 0, 0, 0, 0}};
}

// Each element is looked up by itself, so their order in the object does not matter. A policy or
// target identifier of the wrong length is passed over and leaves the null value from ResetPolicy.
void ReadSingles(TlvReader& reader, ManagementPolicy& p) {
    TokenOperationRequest& r = p.request;
    if (FindFirst(reader, 0x04) && reader.ValueLength() == p.policy_id.size())
        std::copy(reader.Value(), reader.Value() + 6, p.policy_id.begin());
    if (FindFirst(reader, 0x05)) p.name = reader.GetString();
    if (FindFirst(reader, 0x06)) p.pass_phrase = reader.GetString();
    if (FindFirst(reader, 0x07)) p.usable_until = reader.GetInteger();
    if (FindFirst(reader, 0x08)) p.max_uses = Signed32(reader.GetInteger());
    if (FindFirst(reader, 0x09)) r.type = Signed32(reader.GetInteger());
    if (FindFirst(reader, 0x0A) && reader.ValueLength() == 5) p.target = BytesToId(reader.Value());
    if (FindFirst(reader, 0x17)) {
        r.modelGiven = 1;
        r.modelCode = Signed32(reader.GetInteger());
    }
    if (FindFirst(reader, 0x18)) {
        r.modelGiven = 1;
        r.modelName = reader.GetString();
    }
    if (FindFirst(reader, 0x0B)) {
        r.lockGiven = 1;
        r.description = reader.GetString();
    }
    if (FindFirst(reader, 0x0C)) {
        r.lockGiven = 1;
        r.pin = reader.GetString();
    }
    if (FindFirst(reader, 0x0D)) {
        r.pivKeysGiven = 1;
        if (reader.ValueLength() == 24) reader.GetBytes(r.managementKey);
    }
    if (FindFirst(reader, 0x0E)) {
        r.pivKeysGiven = 1;
        if (reader.ValueLength() == 8) reader.GetBytes(r.puk);
    }
    if (FindFirst(reader, 0x16)) {
        r.fullModification = reader.GetInteger() != 0 ? 1 : 0;
    } else {
        // The default depends on the operation, so 09 has to be read before this point.
        r.fullModification = r.type == kOperationModify ? 1 : 0;
    }
}

// Groups run as 0F (identifier), 14 (name), 15 (flags); any other element
// skips ahead to the next 0F.
void ReadGroups(TlvReader& reader, std::vector<TokenGroup>& groups) {
    bool open = false;
    TokenGroup entry;
    bool more = FindFirst(reader, 0x0F);
    while (more) {
        const uint32_t tag = reader.Tag();
        if (tag == 0x0F) {
            // A group is stored only when the next 0F or the end of the list is reached, because
            // its name and flags come after its identifier.
            if (open) groups.push_back(entry);
            // An identifier of the wrong length opens no group, so the name and flags that follow
            // it are dropped and not given to the group before.
            open = reader.ValueLength() == 5;
            if (open) entry = TokenGroup{BytesToId(reader.Value()), "", 1};
        } else if (tag == 0x14) {
            if (open) entry.name = reader.GetString();
        } else if (tag == 0x15) {
            if (open) entry.flags = static_cast<uint8_t>(reader.GetInteger());
        } else {
            more = reader.FindNext(0x0F);
            // FindNext already stands on the next 0F; going through Next below would step over
            // that group.
            continue;
        }
        more = reader.Next();
    }
    if (open) groups.push_back(entry);
}

// Fills in a group list that came without names, judged by its first entry alone. A match replaces
// the whole entry, so the flags come from the token as well. Without a token, or when its groups
// cannot be read, the list stays as decoded.
void NameGroupsFromToken(VaultToken* token, std::vector<TokenGroup>& groups) {
    if (groups.empty() || !groups.front().name.empty() || token == nullptr) return;
    VaultTokenInfo info;
    if (token->GetInfo(kInfoGroups, info) != 0) return;
    for (const TokenGroup& own : info.groups) {
        int at = FindGroup(groups, own.id);
        if (at >= 0) groups[static_cast<size_t>(at)] = own;
    }
}

// The older source form: identifier, blobs 83 and 84 swapped, blob 82, and
// for a Master source the names of its groups and its Master block.
int ReadLegacySource(const uint8_t* v, size_t n, TokenOperationRequest& r) {
    r.sourceId = BytesToId(v);
    r.sourceBlobs.assign(v + 58, v + 111);
    r.sourceBlobs.insert(r.sourceBlobs.end(), v + 5, v + 58);
    // A blob 82 of nothing but zero bytes counts as absent and is not taken over.
    if (std::any_of(v + 111, v + 164, [](uint8_t b) { return b != 0; }))
        r.sourceBlob82.assign(v + 111, v + 164);
    if (n == kLegacySourceToken) return 0;
    const uint64_t base = TokenIdToKey(r.sourceId);
    const uint8_t* names = v + kLegacySourceToken;
    for (size_t i = 0; i < kLegacyNameFields; ++i) {
        const char* field = reinterpret_cast<const char*>(names + i * kLegacyNameSize);
        // strnlen, because a name that fills all 32 bytes has no terminating zero.
        const std::string name(field, strnlen(field, kLegacyNameSize));
        if (name.empty()) continue;
        // Name field 0 belongs to identifier base + 1, field 62 to base + 63. Names are only put
        // on groups already in the policy, which is why ReadGroups must run before the source is
        // read.
        int at = FindGroup(r.groups, MakeTokenId(base + 1 + i));
        if (at >= 0) r.groups[static_cast<size_t>(at)].name = name;
    }
    const uint8_t* block = names + kLegacyNameFields * kLegacyNameSize;
    r.sourceBlobs.insert(r.sourceBlobs.end(), block, block + kLegacyMasterBlock);
    return 0;
}

// Without element 10 there is no source data, which is not an error: a clear operation, for one,
// carries just the identifier in 11. With 10, its length alone tells the older form from the
// current one, and the current form must also have a valid 11.
int ReadSource(TlvReader& reader, TokenOperationRequest& r) {
    if (!FindFirst(reader, 0x10)) {
        if (FindFirst(reader, 0x11) && reader.ValueLength() == 5) r.sourceId = BytesToId(reader.Value());
        return 0;
    }
    const size_t n = reader.ValueLength();
    if (n == kLegacySourceToken || n == kLegacySourceMaster) return ReadLegacySource(reader.Value(), n, r);
    if (n != kSourceBlobsToken && n != kSourceBlobsMaster) return kErrorInvalidParameter;
    reader.GetBytes(r.sourceBlobs);
    if (!FindFirst(reader, 0x11) || reader.ValueLength() != 5) return kErrorInvalidParameter;
    r.sourceId = BytesToId(reader.Value());
    if (FindFirst(reader, 0x12)) reader.GetBytes(r.sourceBlob82);
    if (FindFirst(reader, 0x13)) r.sourceName88 = reader.GetString();
    return 0;
}

// A lost connection (-2) keeps its own code, because ProcessManagementRequestsUnlocked disconnects
// on that one.
int MapCipherFailure(int rc) {
    return rc == -2 ? kErrorNotConnected : kErrorGenFailure;
}

}  // namespace

// Empty and zero fields are mostly left out, since decoding starts from ResetPolicy and a missing
// element then reads as its default.
std::vector<uint8_t> EncodePolicy(const ManagementPolicy& p) {
    const TokenOperationRequest& r = p.request;
    TlvBuffer out(kPolicyReserve);
    out.AppendBytes(0x04, p.policy_id.data(), p.policy_id.size());
    if (!p.name.empty()) AppendText(out, 0x05, p.name);
    if (!p.pass_phrase.empty()) AppendText(out, 0x06, p.pass_phrase);
    if (p.usable_until != 0) out.AppendInteger(0x07, p.usable_until);
    if (p.max_uses != 0) out.AppendInteger(0x08, Unsigned32(p.max_uses));
    out.AppendInteger(0x09, Unsigned32(r.type));
    if (!IsNull(p.target)) out.AppendBytes(0x0A, p.target.bytes.data(), p.target.bytes.size());
    if (r.modelGiven) {
        out.AppendInteger(0x17, Unsigned32(r.modelCode));
        AppendText(out, 0x18, r.modelName);
    }
    if (r.lockGiven) {
        AppendText(out, 0x0B, r.description);
        AppendText(out, 0x0C, r.pin);
    }
    if (r.pivKeysGiven) {
        out.AppendBytes(0x0D, r.managementKey);
        out.AppendBytes(0x0E, r.puk);
    }
    // Written even when 0: a modification without this element would be read back as a full one.
    out.AppendInteger(0x16, r.fullModification ? 1 : 0);
    // Identifier, name and flags must stay in this order, as ReadGroups gives a name and flags to
    // the 0F before them.
    for (const TokenGroup& g : r.groups) {
        out.AppendBytes(0x0F, g.id.bytes.data(), g.id.bytes.size());
        AppendText(out, 0x14, g.name);
        out.AppendInteger(0x15, g.flags);
    }
    if (r.type == kOperationDuplicate) {
        // A duplicate read without its source data keeps none: an empty 10
        // would make the policy unreadable (only 106 or 3445 bytes are).
        if (!r.sourceBlobs.empty()) out.AppendBytes(0x10, r.sourceBlobs);
        out.AppendBytes(0x11, TokenIdToBytes(r.sourceId));
        if (!r.sourceBlob82.empty()) out.AppendBytes(0x12, r.sourceBlob82);
        if (!r.sourceName88.empty()) AppendText(out, 0x13, r.sourceName88);
    } else if (r.type == kOperationClear && !IsNull(r.sourceId)) {
        out.AppendBytes(0x11, TokenIdToBytes(r.sourceId));
    }
    out.Enclose(kPolicyObjectTag);
    return out.Release();  // no second copy of the PIN and keys left behind
}

// If the source data is refused, the policy is left partly filled but with valid at 0, so callers
// must go by the result or by that flag.
int DecodePolicy(const uint8_t* data, size_t length, VaultToken* token, ManagementPolicy& policy) {
    TlvReader reader(data, length, false);
    if (!reader.Find(kPolicyObjectTag) || !reader.Enter()) return kErrorInvalidParameter;
    ResetPolicy(policy);
    ReadSingles(reader, policy);
    ReadGroups(reader, policy.request.groups);
    NameGroupsFromToken(token, policy.request.groups);
    if (int rc = ReadSource(reader, policy.request); rc != 0) return rc;
    policy.valid = 1;
    return 0;
}

// Digest and encoding are placed behind the record head and enciphered in place, so `out` holds
// the PIN and keys in the clear until the cipher call succeeds.
int EncodePolicyData(VaultToken& token, const ManagementPolicy& policy, std::vector<uint8_t>& out) {
    out.clear();
    PolicySealSettings seal;
    if (ReadPolicySealSettings(seal) != 0) return kErrorGenFailure;
    std::vector<uint8_t> encoding = EncodePolicy(policy);  // holds the PIN and the keys
    Platform::WipeSecretOnExit wipe_encoding(encoding);
    uint8_t digest[kSha256Size];
    if (Sha256(encoding.data(), encoding.size(), digest) != 0) return kErrorGenFailure;

    VaultTokenSession session(token, 0);  // keeps the card session across both token calls
    VaultKeyRecord record{};
    Platform::WipeOnExit wipe_record(record);
    if (token.CreateVaultKeyRecord(record) != 0) return kErrorGenFailure;
    // The head stays outside the cipher because DecodePolicyData needs it to rebuild the record
    // before it can decipher the rest.
    out.assign(record.begin(), record.begin() + kSealedHeadSize);
    out.insert(out.end(), digest, digest + sizeof digest);
    out.insert(out.end(), encoding.begin(), encoding.end());
    uint8_t* sealed = out.data() + kSealedHeadSize;
    if (token.VaultCipher(record, true, sealed, sealed, out.size() - kSealedHeadSize, seal.iv.data(),
                          seal.parameter.data()) != 0) {
        // The buffer may still hold readable policy data after a failed cipher call, so it is
        // wiped before the caller gets it back.
        Platform::WipeSecret(out);
        return kErrorGenFailure;
    }
    return 0;
}

int DecodePolicyData(VaultToken& token, const std::vector<uint8_t>& data, ManagementPolicy& policy,
                     bool sealed_only) {
    if (!sealed_only) {
        if (data.empty()) return kErrorInvalidParameter;
        // Data that parses as TLV is taken as an unsealed policy; whatever does not parse goes on
        // to be opened as sealed data.
        if (TlvReader(data, false).IsWellFormed())
            return DecodePolicy(data.data(), data.size(), &token, policy);
    }
    // Taking the head and subtracting the data offset below both rely on this lower bound.
    if (data.size() < kMinSealedPolicy) return kErrorInvalidParameter;
    PolicySealSettings seal;
    if (ReadPolicySealSettings(seal) != 0) return kErrorGenFailure;
    VaultKeyRecord record{};
    Platform::WipeOnExit wipe_record(record);
    std::copy(data.begin(), data.begin() + kSealedHeadSize, record.begin());
    // The caller's data is const, so the deciphered policy goes into this buffer of its own.
    Platform::SecureBytes copy(data.begin(), data.end());
    int rc = token.VaultCipher(record, false, data.data() + kSealedHeadSize, copy.data() + kSealedHeadSize,
                               data.size() - kSealedHeadSize, seal.iv.data(), seal.parameter.data());
    if (rc != 0) return MapCipherFailure(rc);
    const uint8_t* encoding = copy.data() + kSealedDataOffset;
    const size_t length = copy.size() - kSealedDataOffset;
    uint8_t digest[kSha256Size];
    // Data that was altered or deciphered with the wrong record fails the digest comparison and is
    // turned away before any field of the policy is touched.
    if (Sha256(encoding, length, digest) != 0 ||
        std::memcmp(digest, copy.data() + kSealedHeadSize, sizeof digest) != 0 ||
        !TlvReader(encoding, length, false).IsWellFormed())
        return kErrorInvalidParameter;
    return DecodePolicy(encoding, length, &token, policy);
}

}  // namespace Varnock
