/*
 * Runs the counter-mode and GCM contexts against fixed vectors and returns the number of the first
 * step that fails, or 0. Each test works in place on one buffer, so the output of one step is the
 * input of the next and the steps cannot be reordered freely. Between them they cover split and
 * single calls, both GCM directions, the read without a tag and the refusal of a wrong tag.
 */
#include "vault/net/aes_self_test.h"

#include <cstring>

#include "vault/net/aes_context.h"

namespace Varnock {
namespace {

// The key, counter and plaintext of the AES-256 CTR example of NIST SP 800-38A
// (F.5.5), first 36 bytes. Its first block is the same under either counter
// order; the rest was computed independently from AES-256-ECB of the
// little-endian counter blocks.
constexpr uint8_t kKey[32] = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe, 0x2b, 0x73, 0xae,
                              0xf0, 0x85, 0x7d, 0x77, 0x81, 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61,
                              0x08, 0xd7, 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};
// Counted little-endian, the second block begins F1 F1 and still ends in FF. A big-endian count
// would change the last bytes instead, so a wrong byte order shows from text byte 16 on.
constexpr uint8_t kCounter[16] = {0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7,
                                  0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};
constexpr size_t kTextSize = 36;
constexpr uint8_t kPlain[kTextSize] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96, 0xe9,
                                       0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a, 0xae, 0x2d,
                                       0x8a, 0x57, 0x1e, 0x03, 0xac, 0x9c, 0x9e, 0xb7, 0x6f,
                                       0xac, 0x45, 0xaf, 0x8e, 0x51, 0x30, 0xc8, 0x1c, 0x46};
constexpr uint8_t kCtrExpected[kTextSize] = {0x60, 0x1e, 0xc3, 0x13, 0x77, 0x57, 0x89, 0xa5, 0xb7,
                                             0xa7, 0xf5, 0x04, 0xbb, 0xf3, 0xd2, 0x28, 0x27, 0x4f,
                                             0xdf, 0x42, 0x68, 0x8e, 0x0e, 0xff, 0xc8, 0x60, 0x60,
                                             0xf2, 0x3f, 0x87, 0x2d, 0xd5, 0xac, 0x26, 0x13, 0x34};
// The same with byte 5 of the counter set to 0x81.
constexpr uint8_t kCtrExpected2[kTextSize] = {0xc0, 0x2f, 0x80, 0xf3, 0x35, 0x5f, 0x40, 0xdb, 0xbe,
                                              0x70, 0x30, 0xcd, 0x88, 0x2b, 0x4c, 0xa6, 0x2c, 0xe1,
                                              0x14, 0x8f, 0x4a, 0x6c, 0x6f, 0x6b, 0x05, 0xeb, 0x0c,
                                              0xd2, 0x31, 0xc0, 0x93, 0x5f, 0xa0, 0x44, 0x0f, 0x8c};

// GCM: the same key, the first 20 plaintext bytes, sequence number 100.
constexpr size_t kGcmTextSize = 20;
constexpr uint64_t kGcmSequence = 100;
constexpr uint8_t kGcmExpected[kGcmTextSize] = {0x24, 0x46, 0x07, 0x9c, 0x29, 0xf5, 0xc2, 0x53, 0x4e, 0x78,
                                                0x47, 0xf9, 0xcf, 0x8e, 0x34, 0xa4, 0xdf, 0x17, 0xa0, 0x08};
constexpr uint8_t kGcmTag[kGcmTagSize] = {0x30, 0xf8, 0x8a, 0xe0, 0x22, 0x4e, 0xa9, 0xc8,
                                          0xbb, 0x4f, 0xb8, 0xae, 0xa1, 0xbc, 0x45, 0x54};

}  // namespace

int SelfTestAesCtr() {
    AesCtrContext ctx;
    if (!ctx.SetKey(kKey, kCounter)) return 44;

    uint8_t data[kTextSize];
    std::memcpy(data, kPlain, kTextSize);
    // The uneven pieces check that the key stream carries over between calls: the offset goes from
    // 0 to 10, then 4, then 4 again. The second piece crosses the block edge at byte 16, the third
    // the one at byte 32.
    if (!ctx.Crypt(data, data, 10)) return 46;
    if (!ctx.Crypt(data + 10, data + 10, 10)) return 47;
    if (!ctx.Crypt(data + 20, data + 20, 16)) return 48;
    if (std::memcmp(data, kCtrExpected, kTextSize) != 0) return 50;

    // Setting the key again rewinds counter and offset; without it the stream would continue from
    // byte 36. One call now has to undo what three calls produced.
    if (!ctx.SetKey(kKey, kCounter)) return 53;
    if (!ctx.Crypt(data, data, kTextSize)) return 54;
    if (std::memcmp(data, kPlain, kTextSize) != 0) return 55;

    uint8_t counter2[16];
    std::memcpy(counter2, kCounter, sizeof(counter2));
    counter2[5] = 0x81;
    if (!ctx.SetKey(kKey, counter2)) return 58;
    // data holds the plaintext again, as the comparison above has confirmed, so this encrypts it
    // under the changed counter.
    if (!ctx.Crypt(data, data, kTextSize)) return 61;
    if (std::memcmp(data, kCtrExpected2, kTextSize) != 0) return 63;
    return 0;
}

int SelfTestAesGcm() {
    AesGcmContext ctx;
    if (!ctx.SetKey(kKey, GcmDirection::Send)) return 114;

    uint8_t data[kGcmTextSize];
    uint8_t tag[kGcmTagSize];
    std::memcpy(data, kPlain, kGcmTextSize);
    if (!ctx.Crypt(data, data, kGcmTextSize, kGcmSequence, tag)) return 116;
    if (std::memcmp(data, kGcmExpected, kGcmTextSize) != 0) return 119;
    if (std::memcmp(tag, kGcmTag, kGcmTagSize) != 0) return 120;

    // The same context changes direction, while data and tag stay as the message to be received.
    if (!ctx.SetKey(kKey, GcmDirection::Receive)) return 123;
    uint8_t head[8];
    // Has to precede the next call, which overwrites the ciphertext in data. Using one sequence
    // number for both is allowed only when receiving, and the sealed reader depends on it.
    if (!ctx.Crypt(head, data, sizeof(head), kGcmSequence, nullptr)) return 124;
    if (!ctx.Crypt(data, data, kGcmTextSize, kGcmSequence, tag)) return 125;
    if (std::memcmp(head, kPlain, sizeof(head)) != 0) return 126;
    if (std::memcmp(data, kPlain, kGcmTextSize) != 0) return 127;

    // The plaintext no longer matches the tag.
    if (ctx.Crypt(data, data, kGcmTextSize, kGcmSequence, tag)) return 130;
    // Reached only when the last call was refused.
    return 0;
}

}  // namespace Varnock
