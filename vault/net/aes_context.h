// AES-256 stream contexts of the vault client on OpenSSL EVP: counter mode
// (little-endian counter, built from ECB blocks because OpenSSL's own CTR mode
// counts big-endian) and GCM with the message sequence number as nonce.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Varnock {

constexpr size_t kAesContextKeySize = 32;
constexpr size_t kAesCounterSize = 16;
constexpr size_t kGcmTagSize = 16;
// Counter mode prepares at most this much key stream per chunk of data.
constexpr size_t kCtrChunkSize = 4096;

enum class AesChaining { Ecb, Gcm };

struct AesKeyHandleFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept;
};
// An opened AES-256 key: the cipher context holding the key schedule, which
// OpenSSL wipes when it is freed.
using AesKeyHandle = std::unique_ptr<EVP_CIPHER_CTX, AesKeyHandleFree>;

// Opens a 32-byte key for the chaining mode (ECB without padding, or GCM with a
// 12-byte nonce set per message). False, with handle empty, on failure.
bool OpenAesKey(const uint8_t key[kAesContextKeySize], AesChaining mode, AesKeyHandle& handle);
void CloseAesKey(AesKeyHandle& handle);

// Adds 1 to the block read as a 128-bit little-endian number (byte 0 lowest).
void IncrementCounterLe(uint8_t block[kAesCounterSize]);
// output = a XOR b; output may be a or b.
void XorBytes(uint8_t* output, const uint8_t* a, const uint8_t* b, size_t count);

// AES-256-CTR with byte granularity: successive calls continue one key stream.
class AesCtrContext {
public:
    AesCtrContext() = default;
    ~AesCtrContext();
    AesCtrContext(const AesCtrContext&) = delete;
    AesCtrContext& operator=(const AesCtrContext&) = delete;

    // Releases a key already held, opens the new one, starts at the counter block.
    bool SetKey(const uint8_t key[kAesContextKeySize], const uint8_t counter[kAesCounterSize]);
    // Encrypts or decrypts (the same operation); output may be input.
    bool Crypt(uint8_t* output, const uint8_t* input, size_t count);

    bool started() const { return started_; }
    bool keyReady() const { return key_ != nullptr; }

private:
    // `stream` has room for one chunk and the partly used block before it.
    bool CryptChunk(uint8_t* output, const uint8_t* input, size_t count, uint8_t* stream);

    bool started_ = false;
    uint8_t counter_[kAesCounterSize] = {};
    uint8_t offset_ = 0;  // key-stream bytes of the current block used up
    AesKeyHandle key_;
};

enum class GcmDirection : uint8_t { Receive = 0, Send = 1 };

// AES-256-GCM, one message per call; the nonce is the 64-bit sequence number
// (little-endian) followed by four zero bytes; no additional data; 16-byte tag.
class AesGcmContext {
public:
    AesGcmContext() = default;
    ~AesGcmContext();
    AesGcmContext(const AesGcmContext&) = delete;
    AesGcmContext& operator=(const AesGcmContext&) = delete;

    // Releases a key already held, forgets the sequence numbers used, opens the key.
    bool SetKey(const uint8_t key[kAesContextKeySize], GcmDirection direction);
    // Sending: encrypts and writes the tag (when tag is not null); a sequence
    // number not above the last one used with this key is refused, so a nonce is
    // never used twice. Receiving with a tag: decrypts and checks the tag (a
    // mismatch fails and wipes the output). Receiving without a tag: decrypts
    // without any check (for reading a message's first bytes early).
    bool Crypt(uint8_t* output, const uint8_t* input, size_t count, uint64_t sequence, uint8_t* tag);

    // One message in pieces, so that the transport seals or opens what it
    // has while the rest travels: Begin with the sequence number (refused as
    // Crypt refuses it), Update for each piece in order, then Finish, which
    // writes the tag when sending and checks it when receiving. Until Finish
    // succeeds, opened bytes are not authentic: the caller wipes them when it
    // fails.
    bool Begin(uint64_t sequence);
    bool Update(uint8_t* output, const uint8_t* input, size_t count);
    bool Finish(uint8_t tag[kGcmTagSize]);

    bool keyReady() const { return key_ != nullptr; }
    GcmDirection direction() const { return direction_; }

private:
    bool Start(uint64_t sequence, bool encrypt);

    GcmDirection direction_ = GcmDirection::Receive;
    bool sent_ = false;  // a sequence number has been used with this key
    uint64_t lastSequence_ = UINT64_MAX;
    AesKeyHandle key_;
};

}  // namespace Varnock
