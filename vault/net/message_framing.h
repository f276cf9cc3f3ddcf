// How one message (one BER-TLV object, value at most 1 MiB) travels: on the
// own channel sealed with AES-256-GCM (ciphertext, then the 16-byte tag; the
// direction's sequence number is the nonce), over TLS as it is or through
// the counter-mode layer. There is no length prefix: the reader takes the
// length from the object's header. Shared by the client and the test server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vault/net/aes_context.h"

namespace Varnock {

// Reads exactly `count` bytes, waiting up to `timeout_ms` for each arrival.
// 0 or a status (1460, 2250).
using ReadExactFn = std::function<int(uint8_t* buffer, size_t count, int timeout_ms)>;

// Sends exactly `count` bytes. 0 or a status.
using WriteAllFn = std::function<int(const uint8_t* data, size_t count)>;

// The wait for the rest of a message once its first bytes arrived.
inline constexpr int kMessageRestTimeoutMs = 10000;

// A message travels in pieces of this size: each is sealed (or passed through
// the counter-mode layer) and written, or read and opened, while the peer
// works on the piece before, instead of one end waiting for the whole message.
inline constexpr size_t kWirePieceSize = 65536;

// Reads a message header (one-byte application tag 40-7E other than 5F, then
// a short or 81-83 long length). False when the bytes are not such a header.
bool ParseMessageHeader(const uint8_t* bytes, size_t count, size_t& header_size, size_t& value_length);

// Seals `count` bytes with the next send sequence number into `wire`. 0 or 31.
int SealMessage(AesGcmContext& gcm, uint64_t& send_sequence, const uint8_t* data, size_t count,
                std::vector<uint8_t>& wire);

// Seals `count` bytes with the next send sequence number and writes them,
// piece by piece, then the tag. 0, 31 when the cipher fails, or the write's
// status; after a failure the two ends no longer agree.
int WriteSealedMessage(const WriteAllFn& write, AesGcmContext& gcm, uint64_t& send_sequence,
                       const uint8_t* data, size_t count);

// Writes `count` bytes over TLS or plain TCP, through the counter-mode layer
// when it is not null, piece by piece. 0, 31 or the write's status.
int WritePlainMessage(const WriteAllFn& write, AesCtrContext* layer, const uint8_t* data, size_t count);

// Reads one sealed message: the first 8 bytes (within `timeout_ms`) are
// decrypted without the tag for the length, then the rest is read and opened
// piece by piece and the whole checked (a failed check wipes what was opened). 0; the read's status; 87 for a
// bad header or a value over 1 MiB; 31 for a cipher or tag failure. `buffer` is emptied when nothing arrived.
int ReadSealedMessage(const ReadExactFn& read, AesGcmContext& gcm, uint64_t& receive_sequence, int timeout_ms,
                      std::vector<uint8_t>& buffer);

// Reads one message over TLS or plain TCP; `layer`, when not null, is the
// counter-mode layer every byte passes through. Results as above.
int ReadPlainMessage(const ReadExactFn& read, AesCtrContext* layer, int timeout_ms,
                     std::vector<uint8_t>& buffer);

}  // namespace Varnock
