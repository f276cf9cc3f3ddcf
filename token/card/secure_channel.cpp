// The card's secure channel: opening it directly or through a partner token,
// and the wrap and unwrap of one APDU.
#include "token/card/secure_channel.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsRelay = 0xEB;
constexpr uint8_t kKeyClassChannel = 2;
constexpr int kModeDirect = 5;
constexpr int kModeMasterAnonymous = 3;  // the blob is imported as FF-FF-FF-FF-FF
constexpr int kModeMasterNamed = 4;      // the partner learns whose key it is

template <size_t N>
int LoadBytes(const char* key, std::array<uint8_t, N>& out) {
    Platform::SecureBytes bytes;
    int result = Platform::DeploymentSettings::Get().GetBytes("token", key, N, bytes);
    // out changes only on success, and the copy relies on GetBytes having delivered N bytes.
    if (result == Platform::kSettingOk) std::memcpy(out.data(), bytes.data(), N);
    return result;
}

}  // namespace

ChannelMaterial::~ChannelMaterial() {
    Platform::Wipe(setupKey.data(), setupKey.size());
    Platform::Wipe(setupIv.data(), setupIv.size());
    Platform::Wipe(wrapBlock.data(), wrapBlock.size());
}

int LoadChannelMaterial(ChannelMaterial& out) {
    int result = LoadBytes("channel_setup_key", out.setupKey);
    // Each read runs only if the one before succeeded, so the first error is returned and later
    // arrays keep what they held.
    if (result == 0) result = LoadBytes("channel_setup_iv", out.setupIv);
    if (result == 0) result = LoadBytes("channel_wrap_block", out.wrapBlock);
    return result;
}

bool SystemRandom(uint8_t* out, size_t count) {
    size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is already filled.
    while (filled < count) {
        ssize_t n = getrandom(out + filled, count - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

// Both ways start with this card exporting its channel key, wrapped under the key that the mode
// selects. Without a partner the host decrypts the blob and does the channel's encryption itself.
// With one, the blob is imported into the partner card, which then wraps and unwraps on request,
// and the host never holds the key.
int CardConnection::OpenSecureChannel(CardConnection* partnerCard, int mode, const uint8_t* setupKey) {
    // An open channel satisfies a plain request, but it cannot be moved to a partner, so that
    // request is refused.
    if (channel != kChannelNone) return partnerCard ? kTokenWrongData : kTokenOk;

    std::vector<uint8_t> blob;
    Platform::WipeSecretOnExit wipeBlob(blob);

    if (partnerCard) {
        partner = partnerCard;
        if (partnerCard->appletId == appletId) return kTokenWrongData;  // the same token
        int result = ExportWrappedKey(ChannelKeyIdentifier(mode), blob, kKeyClassChannel, true);
        if (result != kTokenOk) return result;
        // The blob starts with a five-byte identifier, the same bytes that the direct path skips
        // before decrypting.
        if (mode == kModeMasterAnonymous) std::memset(blob.data(), 0xFF, 5);
        const TokenId self = appletId;
        result =
            partnerCard->ImportWrappedKey(blob, kKeyClassChannel, mode == kModeMasterNamed ? &self : nullptr);
        if (result == kTokenOk) channel = kChannelRelayed;
        return result;
    }

    ChannelMaterial material;
    if (LoadChannelMaterial(material) != 0) return kTokenNoChannel;
    // Counter blocks come from the system's random source at each command;
    // a source that fails now would fail them all.
    uint8_t probe[kCounterBlock];
    if (!SystemRandom(probe, sizeof probe)) return kTokenNoChannel;

    int result = ExportWrappedKey(ChannelKeyIdentifier(mode), blob, kKeyClassChannel, true);
    if (result != kTokenOk) return result;
    // The 48 encrypted bytes follow the identifier, so the blob must hold at least 53. The first
    // 16 decrypted bytes are skipped and the channel key is taken from there on.
    uint8_t plain[48];
    Platform::WipeOnExit<uint8_t[48]> wipePlain(plain);
    if (AesCbcDecrypt(setupKey ? setupKey : material.setupKey.data(), material.setupIv.data(),
                      blob.data() + 5, plain, sizeof plain) != 0)
        return kTokenWrongData;
    std::memcpy(channelKey.data(), plain + 16, channelKey.size());
    // Kept with the channel: read from the settings at each command, it cost
    // more than the command itself.
    wrapBlock = material.wrapBlock;
    // Set last, so a failure on the way leaves the channel closed.
    channel = kChannelDirect;
    return kTokenOk;
}

// Changes only this object's state: no command goes to either card, and the partner is merely
// forgotten, not closed.
void CardConnection::CloseSecureChannel() {
    if (channel == kChannelRelayed) partner = nullptr;
    channel = kChannelNone;
}

// Replaces the plain APDU in buffer by its wrapped element; room is the buffer's full capacity.
// Every failure is found before the first copy, so buffer and length are then unchanged. A direct
// 20-byte APDU gives a 36-byte value, and with the header 56 24 the length becomes 38.
int CardConnection::WrapCommand(uint8_t* buffer, size_t* length, size_t room) {
    std::vector<uint8_t> value;
    Platform::WipeSecretOnExit wipeValue(value);

    if (channel == kChannelRelayed) {
        value.assign(buffer, buffer + *length);
        int result = RelayThroughPartner(true, value);
        if (result != kTokenOk) return result;
        if (value.empty()) return kTokenCardError;
    } else {
        uint8_t counter[kCounterBlock];
        // A new block for each command, because in counter mode a repeated block under the same
        // key would repeat the key stream.
        if (!SystemRandom(counter, sizeof counter)) return kTokenNoChannel;
        value.resize(kCounterBlock + *length);
        // The APDU is encrypted from the plain counter block and stored behind it; the counter
        // block is then encrypted from wrapBlock into the first 16 bytes.
        if (AesCtrCrypt(true, channelKey.data(), counter, buffer, value.data() + kCounterBlock, *length) !=
                0 ||
            AesCtrCrypt(true, channelKey.data(), wrapBlock.data(), counter, value.data(),
                        kCounterBlock) != 0)
            return kTokenWrongData;
    }
    const std::vector<uint8_t> header = EncodeTlvHeader(kTagWrapped, value.size());
    if (header.empty() || header.size() + value.size() > room) return kTokenCardError;
    std::memcpy(buffer, header.data(), header.size());
    std::memcpy(buffer + header.size(), value.data(), value.size());
    *length = header.size() + value.size();
    return kTokenOk;
}

// Works in place and leaves the plain data followed by the status word. A relayed reply can write
// up to 288 bytes, so buffer needs that room even when length is smaller.
int CardConnection::UnwrapResponse(uint8_t* buffer, size_t* length) {
    if (*length < kCounterBlock) return kTokenCardError;
    if (channel == kChannelRelayed) {
        // The status word is not encrypted, so it is held back from the partner and put behind the
        // plain data afterwards.
        std::vector<uint8_t> value(buffer, buffer + *length - 2);
        const uint8_t sw1 = buffer[*length - 2], sw2 = buffer[*length - 1];
        int result = RelayThroughPartner(false, value);
        if (result != kTokenOk) return result;
        if (value.size() > kRelayedReplyMax) return kTokenCardError;
        if (!value.empty()) std::memcpy(buffer, value.data(), value.size());
        buffer[value.size()] = sw1;
        buffer[value.size() + 1] = sw2;
        *length = value.size() + 2;
        Platform::Wipe(value.data(), value.size());
        return kTokenOk;
    }
    // The counter block and the status word must both be there.
    if (*length < kCounterBlock + 2) return kTokenCardError;
    uint8_t counter[kCounterBlock];
    std::memcpy(counter, buffer, kCounterBlock);
    // For a 40-byte reply this is 22: 16 bytes of counter block and 2 of status are not data. An
    // 18-byte reply has none.
    const size_t dataLength = *length - kCounterBlock - 2;
    if (AesCtrCrypt(false, channelKey.data(), counter, buffer + kCounterBlock, buffer + kCounterBlock,
                    dataLength) != 0)
        return kTokenWrongData;
    // Source and target can overlap, hence memmove. The status word moves along with the data, 24
    // bytes in the example of 40.
    std::memmove(buffer, buffer + kCounterBlock, *length - kCounterBlock);
    *length -= kCounterBlock;
    return kTokenOk;
}

// Wrapping sends element 57 and expects 56 back; unwrapping is the reverse. data is replaced only
// on success.
int CardConnection::RelayThroughPartner(bool wrap, std::vector<uint8_t>& data) {
    if (!partner) return kTokenCardError;
    TlvBuffer request(data.size() + 8);
    request.AppendBytes(wrap ? kTagPlain : kTagWrapped, data);
    std::vector<uint8_t> exchange = request.Release();
    Platform::WipeSecretOnExit wipeExchange(exchange);
    int result = partner->SendCommand(kInsRelay, 0x00, 0x00, exchange, kMaxReply);
    if (result != kTokenOk) return result;
    TlvReader reader(exchange, true);
    // Next rather than Find: the expected element must be the first in the reply.
    if (!reader.Next() || reader.Tag() != (wrap ? kTagWrapped : kTagPlain)) return kTokenCardError;
    // Wiped before the reply replaces it, since the new value may be shorter or land in other
    // memory.
    Platform::Wipe(data.data(), data.size());
    reader.GetBytes(data);
    return kTokenOk;
}

}  // namespace Varnock
