// The maker's key instructions: random bytes (E5), wrapped export and import
// (E6), key wrapping (E7), the token cipher (E8) and key transfer (EC, E9).
#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/card/tlv.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsRandom = 0xE5;
constexpr uint8_t kInsKeyExchange = 0xE6;
constexpr uint8_t kInsWrapKey = 0xE7;
constexpr uint8_t kInsCipher = 0xE8;
constexpr uint8_t kInsTransfer = 0xEC;
// The count travels in the single byte P1, so one command can ask for 255 bytes at most.
constexpr size_t kRandomPiece = 255;
// A multiple of 16, so a cut between two pieces falls on a cipher block boundary.
constexpr size_t kCipherPiece = 1920;
constexpr size_t kWrapped = 48;
// A blob is the 5-byte identifier followed by the 48 wrapped bytes.
constexpr size_t kBlobSize = 53;
// Identifier given to the second exported blob.
constexpr TokenId kSecondBlobId{{0x00, 0x00, 0x00, 0x00, 0x08}};

// Enters the template `outer` of a reply and finds `tag` with `size` bytes
// (any size when 0).
bool FindInTemplate(const std::vector<uint8_t>& reply, uint32_t outer, uint32_t tag, size_t size, TlvReader& out) {
    // `out` is assigned only when the element was found with the right size; otherwise it stays as
    // it was.
    TlvReader reader(reply, true);
    if (!reader.Find(outer) || !reader.Enter() || !reader.Find(tag)) return false;
    if (size && reader.ValueLength() != size) return false;
    out = reader;
    return true;
}

}  // namespace

// Collects the bytes in pieces: 600 are fetched as 255, 255 and 90. A count of 0 sends nothing and
// succeeds. After a failure the pieces already received remain in `output`.
int CardConnection::GetRandom(uint8_t* output, size_t count) {
    for (size_t filled = 0; filled < count;) {
        const size_t n = std::min(kRandomPiece, count - filled);
        std::vector<uint8_t> data;
        Platform::WipeSecretOnExit wipe(data);
        int result = SendCommand(kInsRandom, static_cast<uint8_t>(n), 0x00, data);
        if (result != kTokenOk) return result;
        TlvReader reader(data, true);
        // An answer of another length is refused, since the copy below reads exactly n bytes.
        if (!reader.Find(0x54) || reader.ValueLength() != n) return kTokenCardError;
        std::memcpy(output + filled, reader.Value(), n);
        filled += n;
    }
    return kTokenOk;
}

// Sends the identifier in a 62 template and builds each blob as an identifier plus the 48 bytes
// that came back. The same vector carries the request out and the reply in.
int CardConnection::ExportWrappedKey(const TokenId& id, std::vector<uint8_t>& blob, uint8_t keyClass, bool flag,
                                     std::vector<uint8_t>* secondBlob) {
    TlvBuffer request(16);
    request.AppendBytes(0x80, id.bytes.data(), id.bytes.size());
    // An empty 82 is the request for the second blob.
    if (secondBlob) request.AppendBytes(0x82, id.bytes.data(), 0);
    request.Enclose(0x62);
    std::vector<uint8_t> data = request.Release();
    Platform::WipeSecretOnExit wipe(data);
    int result = SendCommand(kInsKeyExchange, keyClass, flag ? 1 : 0, data);
    if (result != kTokenOk) return result;

    TlvReader first, second;
    // Both values are checked before either output is touched, so a reply missing one of them
    // leaves the caller's blobs unchanged.
    if (!FindInTemplate(data, 0x62, 0x81, kWrapped, first)) return kTokenCardError;
    if (secondBlob && !FindInTemplate(data, 0x62, 0x82, kWrapped, second)) return kTokenCardError;
    blob.assign(id.bytes.begin(), id.bytes.end());
    blob.insert(blob.end(), first.Value(), first.Value() + kWrapped);
    if (secondBlob) {
        secondBlob->assign(kSecondBlobId.bytes.begin(), kSecondBlobId.bytes.end());
        secondBlob->insert(secondBlob->end(), second.Value(), second.Value() + kWrapped);
    }
    return kTokenOk;
}

int CardConnection::ImportWrappedKey(const std::vector<uint8_t>& blob, uint8_t keyClass, const TokenId* partnerId) {
    // The fixed offsets below need exactly this length: bytes 0 to 4 are the identifier, 5 to 52
    // the wrapped key.
    if (blob.size() != kBlobSize) return kTokenWrongData;
    TlvBuffer request(80);
    request.AppendBytes(0x80, blob.data(), 5);
    request.AppendBytes(0x81, blob.data() + 5, kWrapped);
    if (partnerId) request.AppendBytes(0x83, partnerId->bytes.data(), partnerId->bytes.size());
    request.Enclose(0x62);
    std::vector<uint8_t> data = request.Release();
    Platform::WipeSecretOnExit wipe(data);
    return SendCommand(kInsKeyExchange, keyClass, 0x00, data);
}

// Has the token turn a 32-byte value into its 48-byte wrapped form. `output` is written only on
// success, and the vector that held the plain value is wiped on return.
int CardConnection::WrapKey(uint8_t output[48], const uint8_t key[32]) {
    TlvBuffer request(40);
    request.AppendBytes(0x80, key, 32);
    request.Enclose(0x63);
    std::vector<uint8_t> data = request.Release();
    Platform::WipeSecretOnExit wipe(data);
    int result = SendCommand(kInsWrapKey, 0x00, 0x00, data);
    if (result != kTokenOk) return result;
    TlvReader wrapped;
    if (!FindInTemplate(data, 0x63, 0x81, kWrapped, wrapped)) return kTokenCardError;
    std::memcpy(output, wrapped.Value(), kWrapped);
    return kTokenOk;
}

int CardConnection::TokenCipher(bool encrypt, const uint8_t* input, uint8_t* output, size_t length, const uint8_t* iv,
                                const uint8_t* keyValue) {
    // Held across the whole run, because later pieces continue from the state the first one left
    // in the token.
    CardTransaction hold(*this, false);
    // 82 carries plain data and 83 encrypted data, so the direction is told by which tag goes out
    // and which is expected back.
    const uint32_t inTag = encrypt ? 0x82 : 0x83;
    const uint32_t outTag = encrypt ? 0x83 : 0x82;
    size_t offset = 0;
    // 4000 bytes go as 1920, 1920 and 160. The test comes last so that a length of 0 still sends
    // one command, with an empty data element.
    do {
        const size_t n = std::min(kCipherPiece, length - offset);
        // Only the first piece names the vector and key; the token goes on
        // with the same run for the rest.
        TlvBuffer request(n + 64);
        if (offset == 0 && iv) request.AppendBytes(0x81, iv, 16);
        if (offset == 0 && keyValue) request.AppendBytes(0x80, keyValue, 32);
        request.AppendBytes(inTag, input + offset, n);
        request.Enclose(0x64);
        std::vector<uint8_t> data = request.Release();
        Platform::WipeSecretOnExit wipe(data);
        int result = SendCommand(kInsCipher, 0x00, 0x00, data);
        if (result != kTokenOk) return result;
        TlvReader piece;
        // The token must return as many bytes as it was given; no padding is added or removed. If
        // a later piece fails, the earlier ones are already in `output`.
        if (!FindInTemplate(data, 0x64, outTag, 0, piece) || piece.ValueLength() != n) return kTokenCardError;
        if (n) std::memcpy(output + offset, piece.Value(), n);
        offset += n;
    } while (offset < length);
    return kTokenOk;
}

// This token is the sender: EC returns a message in element 58, which is repacked unread into
// element 56 and handed to the receiver with E9.
int CardConnection::TransferKey(CardConnection& receiver, const TokenId& id, uint8_t p2, bool flag) {
    TlvBuffer request(8);
    request.AppendBytes(0x58, id.bytes.data(), id.bytes.size());
    std::vector<uint8_t> data = request.Release();
    int result = SendCommand(kInsTransfer, flag ? 1 : 0, p2, data);
    if (result != kTokenOk) return result;
    TlvReader reader(data, true);
    if (!reader.Find(0x58)) return kTokenCardError;

    TlvBuffer envelope(reader.ValueLength() + 8);
    envelope.AppendBytes(0x56, reader.Value(), reader.ValueLength());
    std::vector<uint8_t> message = envelope.Release();
    Platform::WipeSecretOnExit wipe(message);
    // The message is wrapped for the receiver already: it goes out as it is.
    const int32_t saved = receiver.channel;
    receiver.channel = kChannelNone;
    result = receiver.SendCommand(0xE9, 0x00, 0x00, message);
    // Restored before the result is returned, so the receiver has its channel back after a refused
    // message too.
    receiver.channel = saved;
    return result;
}

}  // namespace Varnock
