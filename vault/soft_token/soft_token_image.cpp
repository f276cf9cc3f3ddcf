// The soft-token file image: one BER-TLV object 7C followed by the SHA-256
// of its bytes (which detects damage; it has no key).
#include <algorithm>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {
namespace {

constexpr uint32_t kRecordTag = 0x7C;
constexpr uint32_t kTokenIdTag = 0x89;
constexpr uint32_t kHostTag = 0x8A;
constexpr uint32_t kAccountTag = 0x8B;
constexpr uint32_t kSecretTag = 0x8C;
constexpr uint32_t kCounterTag = 0x8D;
constexpr uint32_t kPortTag = 0x8E;
constexpr uint32_t kVersionTag = 0x8F;
constexpr uint32_t kLabelTag = 0x90;
constexpr uint8_t kFileVersion = 1;
// Counter and port are 32-bit fields.
constexpr size_t kMaxIntegerBytes = 4;

// Whether the value, read as an unsigned big-endian number of any length, is
// below the limit (GetInteger alone would see only the last eight bytes).
bool IntegerBelow(const TlvReader& reader, uint8_t limit) {
    // Every byte before the last must be zero, and the last must be under the limit. With a limit
    // of 2, 00 00 01 passes while 02 and 01 00 fail; a value without bytes counts as zero and
    // passes.
    const uint8_t* value = reader.Value();
    const size_t length = reader.ValueLength();
    for (size_t i = 0; i + 1 < length; ++i) {
        if (value[i] != 0) return false;
    }
    return length == 0 || value[length - 1] < limit;
}

std::string ValueText(const TlvReader& reader) {
    const uint8_t* value = reader.Value();
    // The test keeps a null pointer out of the string constructor.
    return value == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(value), reader.ValueLength());
}

}  // namespace

std::vector<uint8_t> SoftTokenAssociation::ToFile() const {
    if (!loaded) return {};
    TlvBuffer record(320);
    record.AppendBytes(kTokenIdTag, token_id.bytes.data(), token_id.bytes.size());
    record.AppendString(kHostTag, host);
    record.AppendString(kAccountTag, account);
    record.AppendString(kLabelTag, label);
    record.AppendBytes(kSecretTag, encrypted_secret.data(), encrypted_secret.size());
    record.AppendInteger(kCounterTag, login_counter);
    // The default port is left out of the file and FromFile fills it in from the same constant.
    // Changing that constant would therefore move every stored record that has no port element.
    if (port != kSoftTokenDefaultPort) record.AppendInteger(kPortTag, static_cast<uint32_t>(port));
    record.AppendInteger(kVersionTag, kFileVersion);
    record.Enclose(kRecordTag);
    if (!record.Valid()) return {};
    record.DropHeadroom();
    std::vector<uint8_t> image(record.Data(), record.Data() + record.Size());
    // The buffer held the encrypted secret: wipe it before it is freed.
    Platform::Wipe(const_cast<uint8_t*>(record.Bytes().data()), record.Bytes().size());

    uint8_t digest[kSha256Size];
    // The digest covers the whole object, tag and length included, and FromFile recomputes it over
    // the same bytes.
    if (Sha256(image.data(), image.size(), digest) != 0) return {};
    image.insert(image.end(), digest, digest + kSha256Size);
    return image;
}

bool SoftTokenAssociation::FromFile(const uint8_t* image, size_t size) {
    // Cleared before any check, so a failed read also unloads a record that was loaded before.
    loaded = 0;
    port = kSoftTokenDefaultPort;
    // At least one byte must precede the digest, which also keeps the subtraction below from
    // wrapping: 33 bytes is the smallest size that gets past this test.
    if (image == nullptr || size < kSha256Size + 1) return false;
    const size_t body = size - kSha256Size;
    uint8_t digest[kSha256Size];
    // The digest is checked before parsing, so a damaged image is turned away before its elements
    // are read.
    if (Sha256(image, body, digest) != 0 || !std::equal(digest, digest + kSha256Size, image + body))
        return false;

    TlvReader record(image, body, true);
    if (!record.IsWellFormed() || !record.Find(kRecordTag) || !record.Enter()) return false;

    if (!record.Find(kTokenIdTag) || record.ValueLength() != token_id.bytes.size()) return false;
    TokenId id;
    std::copy(record.Value(), record.Value() + id.bytes.size(), id.bytes.begin());
    if (!record.Find(kHostTag)) return false;
    std::string host_text = ValueText(record);
    if (!record.Find(kAccountTag)) return false;
    std::string account_text = ValueText(record);
    // The label may be missing and then reads as empty, whereas host and account must be present.
    std::string label_text = record.Find(kLabelTag) ? ValueText(record) : std::string();
    if (!record.Find(kSecretTag) || record.ValueLength() != kSoftTokenSecretSize) return false;
    // Points into the caller's image, and is copied into the record once the other elements have
    // passed.
    const uint8_t* secret = record.Value();
    // Four bytes at most, so the cast to 32 bits cannot cut anything off.
    if (!record.Find(kCounterTag) || record.ValueLength() > kMaxIntegerBytes) return false;
    const auto counter = static_cast<uint32_t>(record.GetInteger());
    int32_t port_number = kSoftTokenDefaultPort;
    if (record.Find(kPortTag)) {
        if (record.ValueLength() > kMaxIntegerBytes) return false;
        // Mirrors the cast in ToFile, so the same 32 bits become the signed port again.
        port_number = static_cast<int32_t>(static_cast<uint32_t>(record.GetInteger()));
    }
    // The limit is 2, so versions 0 and 1 are read and later ones refused; a file without a
    // version element is accepted too.
    if (record.Find(kVersionTag) && !IntegerBelow(record, kFileVersion + 1)) return false;

    // Nothing can be refused from here on. The values were held in locals until now, so a failed
    // read leaves the identifier, texts, secret and counter untouched.
    token_id = id;
    host = std::move(host_text);
    account = std::move(account_text);
    label = std::move(label_text);
    std::copy(secret, secret + kSoftTokenSecretSize, encrypted_secret.begin());
    login_counter = counter;
    port = port_number;
    loaded = 1;
    return true;
}

}  // namespace Varnock
