/*
 * Checks SHA-256, AES-256 in ECB, CBC and counter mode, and triple-DES, where 0 means success and
 * -1 a refused length. Most expected values are published vectors, with the standard's key and
 * plaintext shared between the AES tests. Counter mode counts in little-endian order, so its
 * expected output is built from the library's own ECB function and a literal next counter. A fault
 * in ECB therefore shows up in the counter tests too, and the ECB test is the one to look at
 * first.
 */
#include "token/features/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/hex.h"

using Bytes = std::vector<uint8_t>;

namespace {

using Testkit::Hex;

// Takes the characters without a terminating zero, so "abc" is hashed as three bytes.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// NIST SP 800-38A AES-256 key and the four plaintext blocks of its examples.
const Bytes kNistKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// 64 bytes, used as ECB input, as the expected CBC plaintext and, cut to 21 bytes, as counter-mode
// input.
const Bytes kNistPlain =
    Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");

struct HashCase {
    const char* name;
    Bytes data;
    const char* digest;
};

// The rows cover different padding paths. The 56-byte text leaves no room for the padding byte and
// the 8-byte length in its own block (56 + 1 + 8 = 65), so a second block is needed. A million
// bytes are exactly 15625 blocks of 64, which puts the padding in a block of its own.
TEST(Sha256, PublishedVectors) {
    const HashCase cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"million a", Bytes(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        uint8_t digest[Varnock::kSha256Size];
        // For the empty row data() may be a null pointer, so the function must accept null
        // together with length 0.
        ASSERT_EQ(Varnock::Sha256(c.data.data(), c.data.size(), digest), 0) << c.name;
        EXPECT_EQ(Bytes(digest, digest + sizeof(digest)), Hex(c.digest)) << c.name;
    }
}

struct BlockCase {
    const char* name;
    Bytes key, plain, cipher;
};

// ECB adds no padding, so plaintext and ciphertext have equal length and one output buffer serves
// both directions.
TEST(AesEcb, PublishedVectorsBothWays) {
    const BlockCase cases[] = {
        {"FIPS-197 C.3", Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         Hex("00112233445566778899aabbccddeeff"), Hex("8ea2b7ca516745bfeafc49904b496089")},
        {"SP 800-38A F.1.5, four blocks", kNistKey, kNistPlain,
         Hex("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
             "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7")},
    };
    for (const auto& c : cases) {
        Bytes out(c.plain.size());
        ASSERT_EQ(Varnock::AesEcbCrypt(true, c.key.data(), c.plain.data(), out.data(), out.size()), 0)
            << c.name;
        EXPECT_EQ(out, c.cipher) << c.name;
        // The buffer still holds the ciphertext from the call before, so a decryption that wrote
        // nothing would fail the comparison.
        ASSERT_EQ(Varnock::AesEcbCrypt(false, c.key.data(), c.cipher.data(), out.data(), out.size()), 0)
            << c.name;
        EXPECT_EQ(out, c.plain) << c.name;
    }
}

// CBC XORs each decrypted block with the previous ciphertext block. In place, that block has
// already been overwritten with plaintext, so the function has to keep a copy of it; the second
// call fails if it does not.
TEST(AesCbc, DecryptsPublishedVectorAlsoInPlace) {
    // NIST SP 800-38A F.2.6 (CBC-AES256.Decrypt).
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    Bytes data =
        Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    Bytes out(data.size());
    ASSERT_EQ(Varnock::AesCbcDecrypt(kNistKey.data(), iv.data(), data.data(), out.data(), data.size()), 0);
    EXPECT_EQ(out, kNistPlain);
    ASSERT_EQ(Varnock::AesCbcDecrypt(kNistKey.data(), iv.data(), data.data(), data.data(), data.size()), 0);
    EXPECT_EQ(data, kNistPlain);
}

// The 24-byte key is three 8-byte keys used in order. They all differ, so swapping two of them
// would change the result.
TEST(TripleDes, PublishedVector) {
    // NIST SP 800-67 example: keys 0123456789ABCDEF, 23456789ABCDEF01,
    // 456789ABCDEF0123; "The qufc" encrypts to A826FD8CE53B855F.
    const Bytes key = Hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const Bytes plain = Text("The qufc");
    uint8_t out[Varnock::kTripleDesBlockSize];
    ASSERT_EQ(Varnock::TripleDesEncryptBlock(key.data(), plain.data(), out), 0);
    EXPECT_EQ(Bytes(out, out + sizeof(out)), Hex("a826fd8ce53b855f"));
}

TEST(BlockModes, RefuseLengthsThatAreNotWholeBlocks) {
    // The buffers hold 48 bytes, more than any length asked for below, so even a call that wrongly
    // went ahead would stay within them.
    const Bytes key(32, 0x11), iv(16, 0x22), in(48, 0x33);
    Bytes out(48);
    // The calls run while this table is filled; the loop below only compares their results. The
    // lengths lie just off a block boundary, such as 15, 17 and 33, or well inside a block, such
    // as 20.
    const struct {
        const char* name;
        int result;
    } cases[] = {
        {"ECB encrypt 20", Varnock::AesEcbCrypt(true, key.data(), in.data(), out.data(), 20)},
        {"ECB decrypt 17", Varnock::AesEcbCrypt(false, key.data(), in.data(), out.data(), 17)},
        {"CBC 15", Varnock::AesCbcDecrypt(key.data(), iv.data(), in.data(), out.data(), 15)},
        {"CBC 33", Varnock::AesCbcDecrypt(key.data(), iv.data(), in.data(), out.data(), 33)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, -1) << c.name;
}

// Counter mode must equal XOR with AES-ECB of the counter blocks, counting
// little-endian from byte 0. The following counter is written out per row so
// the carry is checked against a literal, not against a second increment.
struct CounterCase {
    // Both counters are full 16-byte blocks, with byte 0 the least significant.
    const char* name;
    Bytes counter, next;
};

TEST(AesCtr, MatchesEcbOfLittleEndianCounter) {
    // The first row also tells the byte orders apart: little-endian counting turns the leading F0
    // into F1, while big-endian counting would turn the trailing FE FF into FF 00.
    const CounterCase cases[] = {
        {"no carry", Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), Hex("f1f1f2f3f4f5f6f7f8f9fafbfcfdfeff")},
        {"byte 0 FF carries into byte 1", Hex("ff00000000000000000000000000007f"),
         Hex("0001000000000000000000000000007f")},
        {"low bytes FF carry to byte 3", Hex("ffffff10000000000000000000000000"),
         Hex("00000011000000000000000000000000")},
        {"carry runs into byte 15", Hex("ffffffffffffffffffffffffffffff00"),
         Hex("00000000000000000000000000000001")},
        {"all FF wraps to zero", Hex("ffffffffffffffffffffffffffffffff"),
         Hex("00000000000000000000000000000000")},
    };
    // The length is not a multiple of 16 on purpose: counter mode must accept it and use only 14
    // bytes of the second key-stream block.
    const Bytes plain = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d");  // 30 bytes
    for (const auto& c : cases) {
        Bytes blocks = c.counter;
        // Puts the two counter blocks side by side, so one ECB call yields 32 bytes of key stream.
        blocks.insert(blocks.end(), c.next.begin(), c.next.end());
        Bytes stream(32);
        ASSERT_EQ(Varnock::AesEcbCrypt(true, kNistKey.data(), blocks.data(), stream.data(), 32), 0);
        Bytes expected(plain.size());
        for (size_t i = 0; i < plain.size(); ++i) expected[i] = plain[i] ^ stream[i];

        // Counter mode is the same XOR in both directions, so the flag must not change the output.
        for (bool encrypt : {true, false}) {
            Bytes out(plain.size());
            ASSERT_EQ(Varnock::AesCtrCrypt(encrypt, kNistKey.data(), c.counter.data(), plain.data(),
                                           out.data(), out.size()),
                      0)
                << c.name;
            EXPECT_EQ(out, expected) << c.name << (encrypt ? " encrypt" : " decrypt");
        }
    }
}

TEST(AesCtr, EveryCallStartsAtTheGivenCounterInPlace) {
    const Bytes counter = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    // 21 bytes are one whole block and five bytes of the next, so the counter has to advance
    // within the call.
    Bytes data(kNistPlain.begin(), kNistPlain.begin() + 21);
    Bytes first(data.size());
    ASSERT_EQ(
        Varnock::AesCtrCrypt(true, kNistKey.data(), counter.data(), data.data(), first.data(), data.size()),
        0);
    // SP 800-38A F.5.5: the first block does not depend on the counter order.
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 16), Hex("601ec313775789a5b7a7f504bbf3d228"));
    // Repeats the call with the same counter, now writing over its input. Equal output shows that
    // neither the caller's counter nor any hidden position moved on after the first call.
    ASSERT_EQ(
        Varnock::AesCtrCrypt(true, kNistKey.data(), counter.data(), data.data(), data.data(), data.size()),
        0);
    EXPECT_EQ(data, first);
}

}  // namespace
