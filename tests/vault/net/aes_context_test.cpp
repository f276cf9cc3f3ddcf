/*
 * Checks the two AES contexts that keep state between calls. The counter-mode context must give
 * one continuous key stream however the calls are split, so its output is compared with a stream
 * built from single AES blocks and with the token layer's own counter mode. The GCM context takes
 * a sequence number with each call: sending writes the tag and refuses used numbers, receiving
 * checks the tag. Both contexts need SetKey first, and calling it again starts them over.
 */
#include "vault/net/aes_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "testkit/hex.h"
#include "token/features/crypto.h"
#include "vault/net/aes_self_test.h"

using Bytes = std::vector<uint8_t>;

namespace {

using Testkit::Hex;

Bytes Pattern(size_t n) {
    Bytes b(n);
    // The values wrap modulo 256 (i = 36 gives 255, i = 37 gives 6) and repeat only after 256
    // bytes, so neighbouring blocks differ and a misplaced one shows.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

const Bytes kKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

TEST(AesSelfTests, Pass) {
    EXPECT_EQ(Varnock::SelfTestAesCtr(), 0);
    EXPECT_EQ(Varnock::SelfTestAesGcm(), 0);
}

TEST(IncrementCounterLe, CarriesFromByteZeroAndWraps) {
    const struct {
        const char* name;
        Bytes in, out;
    } cases[] = {
        {"plain", Hex("00000000000000000000000000000000"), Hex("01000000000000000000000000000000")},
        {"carry one byte", Hex("ff000000000000000000000000000000"), Hex("00010000000000000000000000000000")},
        {"carry to byte 15", Hex("ffffffffffffffffffffffffffffff7f"),
         Hex("00000000000000000000000000000080")},
        {"all FF wraps", Hex("ffffffffffffffffffffffffffffffff"), Hex("00000000000000000000000000000000")},
    };
    for (const auto& c : cases) {
        Bytes block = c.in;
        Varnock::IncrementCounterLe(block.data());
        EXPECT_EQ(block, c.out) << c.name;
    }
}

// The key stream of a counter-mode context must equal AES-ECB (here the
// token layer's LibTomCrypt wrapper, a second implementation) of the counter
// blocks counted little-endian, wherever the calls are split.
Bytes EcbKeyStream(const Bytes& counter, size_t n) {
    Bytes blocks;
    Bytes c = counter;
    // Whole blocks are needed for ECB, so n is rounded up here and the surplus cut off at the end:
    // 36 bytes take three blocks, 48 bytes.
    while (blocks.size() < n) {
        blocks.insert(blocks.end(), c.begin(), c.end());
        // The carry moves on only while a byte becomes zero, and the bound of 16 lets a block of
        // all FF wrap. This does not call IncrementCounterLe, so an error there cannot cancel
        // itself out in the comparison.
        for (size_t i = 0; i < 16 && ++c[i] == 0; ++i) {
        }
    }
    Bytes stream(blocks.size());
    EXPECT_EQ(Varnock::AesEcbCrypt(true, kKey.data(), blocks.data(), stream.data(), blocks.size()), 0);
    stream.resize(n);
    return stream;
}

struct SplitCase {
    const char* name;
    Bytes counter;
    // Sizes of successive Crypt calls on one context. With 10, 10, 16 the second call uses the
    // last 6 bytes of block 0 and the first 4 of block 1, so unused key stream must be kept
    // between calls.
    std::vector<size_t> chunks;
};

TEST(AesCtrContext, KeyStreamMatchesEcbConstructionAcrossSplits) {
    // The counters are chosen so that a carry falls inside the data. From fd ff ff ff ff ff ff ff
    // the fourth block, at byte 48, carries into byte 8; the first call ends at byte 40, so this
    // happens within the long second call.
    const SplitCase cases[] = {
        {"10+10+16", Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), {10, 10, 16}},
        {"odd sizes over a byte-0 carry", Hex("fd000000000000000000000000000000"), {1, 15, 17, 3, 31, 33}},
        {"carry over three bytes", Hex("feffff00000000000000000000000000"), {7, 16, 16, 9}},
        {"sixteen FF wrap to zero", Hex("ffffffffffffffffffffffffffffffff"), {5, 27, 16}},
        {"empty call in between", Hex("00000000000000000000000000000000"), {13, 0, 19}},
        {"4097 in one call is split into chunks", Hex("fe000000000000000000000000000000"), {4097, 3}},
        {"long after an odd start", Hex("ffff0000000000000000000000000000"), {5, 9000}},
        {"carry from the low half into the high half", Hex("fdffffffffffffff00ffffffffffff00"), {40, 4100}},
    };
    for (const auto& c : cases) {
        size_t total = 0;
        for (size_t n : c.chunks) total += n;
        const Bytes plain = Pattern(total);
        const Bytes stream = EcbKeyStream(c.counter, total);
        Bytes expected(total);
        for (size_t i = 0; i < total; ++i) expected[i] = plain[i] ^ stream[i];

        Varnock::AesCtrContext ctx;
        ASSERT_TRUE(ctx.SetKey(kKey.data(), c.counter.data())) << c.name;
        Bytes data = plain;
        size_t at = 0;
        for (size_t n : c.chunks) {
            // Works in place, with the same buffer as source and target. A call with n = 0 must
            // succeed and leave the position in the key stream where it was.
            ASSERT_TRUE(ctx.Crypt(data.data() + at, data.data() + at, n)) << c.name;
            at += n;
        }
        EXPECT_EQ(data, expected) << c.name;
    }
}

TEST(AesCtrContext, AgreesWithTheTokenLayersCounterMode) {
    // The first increment already carries through three bytes, ff ff ff 00 to 00 00 00 01, so two
    // implementations that count from different ends would disagree from the second block on.
    const Bytes counter = Hex("ffffff00112233445566778899aabbcc");
    const Bytes plain = Pattern(77);
    Bytes viaToken(plain.size()), viaContext(plain.size());
    ASSERT_EQ(
        Varnock::AesCtrCrypt(true, kKey.data(), counter.data(), plain.data(), viaToken.data(), plain.size()),
        0);
    Varnock::AesCtrContext ctx;
    ASSERT_TRUE(ctx.SetKey(kKey.data(), counter.data()));
    ASSERT_TRUE(ctx.Crypt(viaContext.data(), plain.data(), plain.size()));
    EXPECT_EQ(viaContext, viaToken);
}

TEST(AesCtrContext, RefusesWithoutKeyAndRestartsOnNewKey) {
    Varnock::AesCtrContext ctx;
    uint8_t buf[4] = {};
    EXPECT_FALSE(ctx.Crypt(buf, buf, sizeof(buf)));
    EXPECT_FALSE(ctx.started());

    const Bytes counter(16, 0);
    const Bytes plain = Pattern(20);
    Bytes first(20), again(20);
    ASSERT_TRUE(ctx.SetKey(kKey.data(), counter.data()));
    ASSERT_TRUE(ctx.Crypt(first.data(), plain.data(), 20));
    // Setting the same key and counter again must rewind the stream. Otherwise the next call would
    // go on at byte 20, four bytes into the second block, and the outputs would differ.
    ASSERT_TRUE(ctx.SetKey(kKey.data(), counter.data()));
    ASSERT_TRUE(ctx.Crypt(again.data(), plain.data(), 20));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(ctx.started());
}

// McGrew and Viega, "The Galois/Counter Mode of Operation", test cases 13 and
// 14: all-zero key and nonce, which is sequence number 0 here.
struct GcmCase {
    const char* name;
    Bytes plain, cipher, tag;
};

TEST(AesGcmContext, PublishedVectorsEncryptAndDecrypt) {
    const Bytes zeroKey(32, 0);
    const GcmCase cases[] = {
        {"test case 13, empty", {}, {}, Hex("530f8afbc74536b9a963b4f1c4cb738b")},
        {"test case 14, one block", Bytes(16, 0), Hex("cea7403d4d606b6e074ec5d3baf39d18"),
         Hex("d0d1c8a799996bf0265b98b5d48ab919")},
    };
    for (const auto& c : cases) {
        Varnock::AesGcmContext send, receive;
        ASSERT_TRUE(send.SetKey(zeroKey.data(), Varnock::GcmDirection::Send));
        ASSERT_TRUE(receive.SetKey(zeroKey.data(), Varnock::GcmDirection::Receive));
        Bytes data = c.plain;
        Bytes tag(16);
        // For the empty case data() may be null, which Crypt has to accept with a size of 0. The
        // tag written here is the one the receiving call below checks.
        ASSERT_TRUE(send.Crypt(data.data(), data.data(), data.size(), 0, tag.data())) << c.name;
        EXPECT_EQ(data, c.cipher) << c.name;
        EXPECT_EQ(tag, c.tag) << c.name;
        ASSERT_TRUE(receive.Crypt(data.data(), data.data(), data.size(), 0, tag.data())) << c.name;
        EXPECT_EQ(data, c.plain) << c.name;
    }
}

// A sender and a receiver under the same key, set up afresh for each test, so no sequence number
// is used up beforehand. The sender writes tag_ and the receiver checks against it.
class AesGcmPair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(send_.SetKey(kKey.data(), Varnock::GcmDirection::Send));
        ASSERT_TRUE(receive_.SetKey(kKey.data(), Varnock::GcmDirection::Receive));
    }
    Varnock::AesGcmContext send_, receive_;
    uint8_t tag_[16] = {};
};

// In GCM, a nonce used twice under one key exposes the XOR of the two plaintexts and helps in
// forging tags, so the sending side must refuse it. A refused call does not use up the next
// number: 2 still works.
TEST_F(AesGcmPair, RefusesASendSequenceUsedBefore) {
    uint8_t data[24] = {};
    ASSERT_TRUE(send_.Crypt(data, data, sizeof(data), 0, tag_));
    ASSERT_TRUE(send_.Crypt(data, data, sizeof(data), 1, tag_));
    EXPECT_FALSE(send_.Crypt(data, data, sizeof(data), 1, tag_)) << "repeated";
    EXPECT_FALSE(send_.Crypt(data, data, sizeof(data), 0, tag_)) << "earlier";
    EXPECT_TRUE(send_.Crypt(data, data, sizeof(data), 2, tag_));

    // A new key starts the sequence numbers afresh.
    ASSERT_TRUE(send_.SetKey(kKey.data(), Varnock::GcmDirection::Send));
    EXPECT_TRUE(send_.Crypt(data, data, sizeof(data), 0, tag_));
}

TEST_F(AesGcmPair, ReceivingTheSameSequenceTwiceIsAllowed) {
    const Bytes plain = Pattern(40);
    Bytes cipher = plain;
    ASSERT_TRUE(send_.Crypt(cipher.data(), cipher.data(), cipher.size(), 7, tag_));
    for (int i = 0; i < 2; ++i) {
        // Crypt decrypts in place, so each round needs its own copy of the ciphertext.
        Bytes data = cipher;
        ASSERT_TRUE(receive_.Crypt(data.data(), data.data(), data.size(), 7, tag_));
        EXPECT_EQ(data, plain);
    }
}

TEST_F(AesGcmPair, WrongTagOrSequenceIsRefusedAndNothingReleased) {
    const Bytes plain = Pattern(33);
    Bytes cipher = plain;
    ASSERT_TRUE(send_.Crypt(cipher.data(), cipher.data(), cipher.size(), 5, tag_));

    uint8_t badTag[16];
    std::copy(std::begin(tag_), std::end(tag_), badTag);
    badTag[15] ^= 0x80;
    Bytes flipped = cipher;
    // 33 bytes are two blocks and one byte; this changes the byte in the partial block. Counter
    // mode would garble that byte alone, yet the whole output has to be withheld.
    flipped[32] ^= 0x01;
    const struct {
        const char* name;
        Bytes data;
        uint64_t sequence;
        uint8_t* tag;
    } cases[] = {
        {"tag changed", cipher, 5, badTag},
        {"ciphertext changed", flipped, 5, tag_},
        {"other sequence", cipher, 6, tag_},
    };
    for (const auto& c : cases) {
        // Filled with EE so that the zeros expected below prove that Crypt cleared the buffer, not
        // that it left it untouched.
        Bytes out(c.data.size(), 0xEE);
        EXPECT_FALSE(receive_.Crypt(out.data(), c.data.data(), c.data.size(), c.sequence, c.tag)) << c.name;
        EXPECT_EQ(out, Bytes(out.size(), 0)) << c.name;
    }
}

// With a null tag a prefix can be decrypted before the rest has arrived, here 8 of 30 bytes.
// Nothing vouches for those bytes until the whole message has passed with its tag.
TEST_F(AesGcmPair, ReceivingWithoutTagReadsAheadUnchecked) {
    const Bytes plain = Pattern(30);
    Bytes cipher = plain;
    ASSERT_TRUE(send_.Crypt(cipher.data(), cipher.data(), cipher.size(), 3, tag_));
    uint8_t head[8];
    ASSERT_TRUE(receive_.Crypt(head, cipher.data(), sizeof(head), 3, nullptr));
    EXPECT_EQ(Bytes(head, head + 8), Bytes(plain.begin(), plain.begin() + 8));
}

TEST(AesGcmContext, RefusesWithoutKey) {
    Varnock::AesGcmContext ctx;
    uint8_t data[4] = {}, tag[16] = {};
    EXPECT_FALSE(ctx.Crypt(data, data, sizeof(data), 0, tag));
}

}  // namespace
