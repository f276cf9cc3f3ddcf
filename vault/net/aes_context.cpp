/*
 * Implements the two AES-256 contexts over OpenSSL cipher handles that OpenAesKey creates. The
 * counter-mode context encrypts counter blocks into a key stream and XORs it over the data,
 * carrying counter and offset from call to call. The GCM context leads both the one-call Crypt and
 * the piecewise Begin, Update and Finish through Start, which enforces the nonce rule for sending.
 * SetKey has to succeed first; until then the other operations return false. The state is kept
 * without locking, so two threads must not use one context at the same time.
 */
#include "vault/net/aes_context.h"

#include <openssl/evp.h>

#include <bit>
#include <climits>
#include <cstring>

#include "platform/secure_memory.h"

namespace Varnock {
namespace {

constexpr size_t kBlock = 16;
constexpr size_t kNonceSize = 12;
// One chunk plus the partly used block before it.
constexpr size_t kMaxKeyStream = kCtrChunkSize + kBlock;

uint64_t LoadLe64(const uint8_t* bytes) {
    uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, 8);
    } else {
        for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

void StoreLe64(uint8_t* bytes, uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, 8);
    } else {
        for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Sequence 100 gives the byte 64 (hex) followed by eleven zero bytes. The shifts fix the byte
// order on any machine.
void GcmNonce(uint64_t sequence, uint8_t nonce[kNonceSize]) {
    for (size_t i = 0; i < 8; ++i) nonce[i] = static_cast<uint8_t>(sequence >> (8 * i));
    std::memset(nonce + 8, 0, kNonceSize - 8);
}

}  // namespace

void AesKeyHandleFree::operator()(EVP_CIPHER_CTX* ctx) const noexcept {
    EVP_CIPHER_CTX_free(ctx);
}

bool OpenAesKey(const uint8_t key[kAesContextKeySize], AesChaining mode, AesKeyHandle& handle) {
    handle.reset();
    if (key == nullptr) return false;
    // A local owner holds the context until everything has succeeded, so each early return frees
    // it and leaves handle empty.
    AesKeyHandle ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    const EVP_CIPHER* cipher = mode == AesChaining::Ecb ? EVP_aes_256_ecb() : EVP_aes_256_gcm();
    // The 1 selects encryption. Counter mode needs no other direction, and GCM sets its own for
    // each message in Start.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, nullptr, 1) != 1) return false;
    if (mode == AesChaining::Ecb && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return false;
    if (mode == AesChaining::Gcm &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1)
        return false;
    handle = std::move(ctx);
    return true;
}

void CloseAesKey(AesKeyHandle& handle) {
    handle.reset();
}

void IncrementCounterLe(uint8_t block[kAesCounterSize]) {
    // The loop goes on only while a byte wraps to 0: a block starting FF 00 becomes 00 01, and
    // sixteen FF bytes become all zero.
    for (size_t i = 0; i < kAesCounterSize; ++i) {
        if (++block[i] != 0) break;
    }
}

void XorBytes(uint8_t* output, const uint8_t* a, const uint8_t* b, size_t count) {
    size_t i = 0;
    // memcpy allows word access at any alignment. Both words are loaded before the store, which is
    // why output may be exactly a or b; a buffer overlapping at another offset would have input
    // overwritten before it is read.
    for (; i + 8 <= count; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(output + i, &x, 8);
    }
    for (; i < count; ++i) output[i] = a[i] ^ b[i];
}

AesCtrContext::~AesCtrContext() {
    Platform::Wipe(counter_, sizeof(counter_));
}

bool AesCtrContext::SetKey(const uint8_t key[kAesContextKeySize], const uint8_t counter[kAesCounterSize]) {
    // The old key goes first, so after a failed SetKey the context refuses to encrypt instead of
    // going on under the earlier key.
    CloseAesKey(key_);
    if (counter == nullptr || !OpenAesKey(key, AesChaining::Ecb, key_)) return false;
    std::memcpy(counter_, counter, kAesCounterSize);
    offset_ = 0;
    started_ = true;
    return true;
}

bool AesCtrContext::Crypt(uint8_t* output, const uint8_t* input, size_t count) {
    if (!key_) return false;
    if (count == 0) return true;
    if (output == nullptr || input == nullptr) return false;
    // One key-stream buffer for all chunks of the call, wiped once at the end.
    uint8_t stream[kMaxKeyStream];
    Platform::WipeOnExit<uint8_t[kMaxKeyStream]> wipe(stream);
    for (size_t done = 0; done < count;) {
        const size_t chunk = count - done < kCtrChunkSize ? count - done : kCtrChunkSize;
        if (!CryptChunk(output + done, input + done, chunk, stream)) return false;
        done += chunk;
    }
    return true;
}

bool AesCtrContext::CryptChunk(uint8_t* output, const uint8_t* input, size_t count, uint8_t* stream) {
    // Counter blocks from the current one up to the block that holds the last
    // byte; the counter stays on that block, whose unused stream the next call
    // takes up at the new offset. The counter is counted in two 64-bit halves
    // held in registers: stepping it byte by byte in memory and then copying
    // it whole stalls on every block.
    const size_t blocks = (offset_ + count) / kBlock + 1;
    // From offset 10, 10 bytes take (10 + 10) / 16 + 1 = 2 blocks and leave offset 4. From offset
    // 0, 16 bytes also take 2: the counter then already stands on the next block, with offset 0
    // and none of its stream used. The largest case, (15 + 4096) / 16 + 1 = 257 blocks or 4112
    // bytes, fills the stream buffer exactly.
    uint64_t low = LoadLe64(counter_), high = LoadLe64(counter_ + 8);
    for (size_t i = 0; i < blocks; ++i) {
        // The first block uses the stored counter unchanged, since part of its stream may still be
        // due. The carry into high makes the two halves count as one 128-bit number.
        if (i != 0 && ++low == 0) ++high;
        StoreLe64(stream + i * kBlock, low);
        StoreLe64(stream + i * kBlock + 8, high);
    }
    StoreLe64(counter_, low);
    StoreLe64(counter_ + 8, high);
    int written = 0;
    const int length = static_cast<int>(blocks * kBlock);
    if (EVP_EncryptUpdate(key_.get(), stream, &written, stream, length) != 1 || written != length) {
        return false;
    }
    XorBytes(output, input, stream + offset_, count);
    offset_ = static_cast<uint8_t>((offset_ + count) % kBlock);
    return true;
}

AesGcmContext::~AesGcmContext() = default;

bool AesGcmContext::SetKey(const uint8_t key[kAesContextKeySize], GcmDirection direction) {
    CloseAesKey(key_);
    sent_ = false;
    lastSequence_ = UINT64_MAX;
    if (!OpenAesKey(key, AesChaining::Gcm, key_)) return false;
    direction_ = direction;
    return true;
}

bool AesGcmContext::Start(uint64_t sequence, bool encrypt) {
    if (!key_) return false;
    if (direction_ == GcmDirection::Send) {
        // sent_ is tested first, so the first message may use any number, 0 included. After 100,
        // both 99 and 100 are refused, while 101 or a jump to 200 is accepted. Receiving skips
        // this check, which lets a reader preview a message and then open it under the same
        // number.
        if (sent_ && sequence <= lastSequence_) return false;
        sent_ = true;
        lastSequence_ = sequence;
    }
    uint8_t nonce[kNonceSize];
    GcmNonce(sequence, nonce);
    // The null cipher and key keep the key schedule from SetKey; only nonce and direction are
    // replaced, which also discards any message left unfinished.
    return EVP_CipherInit_ex(key_.get(), nullptr, nullptr, nullptr, nonce, encrypt ? 1 : 0) == 1;
}

bool AesGcmContext::Begin(uint64_t sequence) {
    return Start(sequence, direction_ == GcmDirection::Send);
}

bool AesGcmContext::Update(uint8_t* output, const uint8_t* input, size_t count) {
    // EVP takes the length as an int, so a larger count is refused before the casts below could
    // narrow it.
    if (!key_ || count > INT_MAX) return false;
    if (count == 0) return true;
    if (output == nullptr || input == nullptr) return false;
    int written = 0;
    return EVP_CipherUpdate(key_.get(), output, &written, input, static_cast<int>(count)) == 1 &&
           written == static_cast<int>(count);
}

bool AesGcmContext::Finish(uint8_t tag[kGcmTagSize]) {
    if (!key_ || tag == nullptr) return false;
    EVP_CIPHER_CTX* ctx = key_.get();
    int written = 0;
    uint8_t tail[kBlock];  // GCM's final step writes no data bytes
    if (direction_ == GcmDirection::Send)
        return EVP_EncryptFinal_ex(ctx, tail, &written) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize), tag) == 1;
    // OpenSSL needs the expected tag before the final step, because that step does the comparison.
    return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag) == 1 &&
           EVP_DecryptFinal_ex(ctx, tail, &written) == 1;
}

bool AesGcmContext::Crypt(uint8_t* output, const uint8_t* input, size_t count, uint64_t sequence,
                          uint8_t* tag) {
    if (!key_ || count > INT_MAX) return false;
    if (count != 0 && (output == nullptr || input == nullptr)) return false;
    const bool sending = direction_ == GcmDirection::Send;
    // Receiving without a tag runs the cipher forwards: the same key stream.
    if (!Start(sequence, sending || tag == nullptr) || !Update(output, input, count)) return false;
    // Returns before Finish, as there is no tag to compare; the next Start resets the cipher.
    if (!sending && tag == nullptr) return true;
    // Gives Finish somewhere to write when a sender passes no tag; that tag is then dropped.
    uint8_t unused[kGcmTagSize];
    if (Finish(tag != nullptr ? tag : unused)) return true;
    // Nothing may be released from a message whose tag does not match.
    if (!sending) Platform::Wipe(output, count);
    return false;
}

}  // namespace Varnock
