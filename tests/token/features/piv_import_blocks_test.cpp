/*
 * Checks the byte layout of key import blocks against literal offsets and hex, from single numbers
 * up to whole blocks. The number tests cover packing into fixed-size blocks, the part test covers
 * trimming and padding to the field width, and the RSA and ECC tests combine both in complete
 * blocks. Their parts are filler bytes with a marked top byte and not real keys, which works
 * because the builders lay out bytes without checking the arithmetic between them.
 */
#include "token/features/piv_import_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;
using Varnock::KeyImportBlock;

// No bounds check: offset and count must lie inside the block, so the layout tests assert its size
// before slicing.
Bytes Slice(const uint8_t* data, size_t offset, size_t count) {
    return Bytes(data + offset, data + offset + count);
}

// Numbers are big-endian, so the first byte is the most significant one and marks where the top
// word landed in a block.
Bytes Filled(size_t count, uint8_t first, uint8_t rest) {
    Bytes out(count, rest);
    if (count) out[0] = first;
    return out;
}

TEST(KeyNumberTest, PacksWordsLeastSignificantFirst) {
    struct Case {
        const char* name;
        bool (*pack)(uint8_t*, const uint8_t*, size_t);
        size_t blockSize;
        Bytes number;
        const char* head;  // the block's first bytes
    };
    Bytes long255(255, 0x11);
    long255[0] = 0xA1;
    long255[1] = 0xA2;
    long255[2] = 0xA3;
    // A block starts with its word count, then the words from the low end up, each little-endian:
    // 01 02 03 04 05 splits into 02030405 and 01, giving count 2, 05040302, 01000000. The legacy
    // form adds the bit length after the count: four full bytes and one bit make 33, hex 21.
    const Case cases[] = {
        {"wide: the number 1",
         Varnock::PackKeyNumber,
         Varnock::kWideNumberBlock,
         {1},
         "01000000 01000000 00000000"},
        {"wide: leading zero bytes do not count", Varnock::PackKeyNumber, Varnock::kWideNumberBlock,
         Hex("00 00 01 02 03 04 05"), "02000000 05040302 01000000"},
        {"half: five bytes take two words", Varnock::PackHalfKeyNumber, Varnock::kHalfNumberBlock,
         Hex("01 02 03 04 05"), "02000000 05040302 01000000"},
        {"legacy: count and bit length", Varnock::PackLegacyKeyNumber, Varnock::kLegacyNumberBlock,
         Hex("01 02 03 04 05"), "02000000 21000000 05040302 01000000"},
        {"legacy: zero", Varnock::PackLegacyKeyNumber, Varnock::kLegacyNumberBlock, Hex("00 00"),
         "00000000 00000000 00000000"},
    };
    for (const Case& c : cases) {
        // Filled with EE so that bytes a packer leaves untouched show up in the check for zeros.
        Bytes block(c.blockSize, 0xEE);
        ASSERT_TRUE(c.pack(block.data(), c.number.data(), c.number.size())) << c.name;
        const Bytes head = Hex(c.head);
        EXPECT_EQ(Slice(block.data(), 0, head.size()), head) << c.name;
        EXPECT_EQ(Bytes(block.begin() + static_cast<long>(head.size()), block.end()),
                  Bytes(c.blockSize - head.size(), 0))
            << c.name << ": the rest is zero";
    }

    // A 255-byte number fills its top word with its first three bytes.
    Bytes block(Varnock::kWideNumberBlock);
    // Here 63 full words take 252 bytes and three bytes remain, so the count is 64, hex 40, and
    // the top word A1A2A3 lies at 4 + 252 with a zero as its high byte.
    ASSERT_TRUE(Varnock::PackKeyNumber(block.data(), long255.data(), long255.size()));
    EXPECT_EQ(Slice(block.data(), 0, 4), Hex("40000000"));
    EXPECT_EQ(Slice(block.data(), 4 + 252, 4), Hex("A3A2A100"));

    // One byte over the room: the wide blocks of 264 bytes hold 4 count bytes and 260 of number,
    // the half blocks of 136 hold 132.
    const Bytes tooLong(261, 1);
    EXPECT_FALSE(Varnock::PackKeyNumber(block.data(), tooLong.data(), tooLong.size()));
    const Bytes tooLongHalf(133, 1);
    EXPECT_FALSE(Varnock::PackHalfKeyNumber(block.data(), tooLongHalf.data(), tooLongHalf.size()));
}

TEST(KeyNumberTest, PacksCurveNumbersMostSignificantWordFirst) {
    Bytes p256(32), p384(48);
    for (size_t i = 0; i < p384.size(); ++i) p384[i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < p256.size(); ++i) p256[i] = static_cast<uint8_t>(i + 1);
    uint8_t block[Varnock::kEccNumberBlock];

    // The first word stays zero and the top word follows at offset 4, bytes reversed within the
    // word. The lowest bytes 2D to 30 end up at 4 + 44 = 48.
    ASSERT_TRUE(Varnock::PackEccKeyNumber(block, p384.data(), 384));
    EXPECT_EQ(Slice(block, 0, 12), Hex("00000000 04030201 08070605"));
    EXPECT_EQ(Slice(block, 48, 4), Hex("302F2E2D"));

    // Reuses the block still full of P-384 bytes, so the zeros from offset 36 on prove that the
    // packer clears what P-256 does not use.
    ASSERT_TRUE(Varnock::PackEccKeyNumber(block, p256.data(), 256));
    EXPECT_EQ(Slice(block, 32, 4), Hex("201F1E1D"));
    EXPECT_EQ(Slice(block, 36, 16), Bytes(16, 0)) << "P-256 leaves four words zero";

    EXPECT_FALSE(Varnock::PackEccKeyNumber(block, p384.data(), 521));
}

TEST(KeyPartTest, NormalizesToTheField) {
    struct Case {
        const char* name;
        Bytes part;
        size_t field;
        bool fits;
        Bytes expected;
    };
    // The field width decides: shorter parts get zeros in front, longer ones fit only if what
    // sticks out is zero.
    const Case cases[] = {
        {"one byte short: padded on the left", Hex("01 02 03"), 4, true, Hex("00 01 02 03")},
        {"sign byte in front: dropped", Hex("00 81 02 03 04"), 4, true, Hex("81 02 03 04")},
        {"exact", Hex("81 02 03 04"), 4, true, Hex("81 02 03 04")},
        {"too large", Hex("01 81 02 03 04"), 4, false, {}},
    };
    for (const Case& c : cases) {
        Platform::SecureBytes out;
        ASSERT_EQ(Varnock::NormalizeKeyPart(c.part, c.field, out), c.fits) << c.name;
        if (c.fits) {
            EXPECT_EQ(Bytes(out.begin(), out.end()), c.expected) << c.name;
        }
    }
}

struct RsaParts {
    Bytes n, d, p, q, dp, dq, qinv;
};

// The top bytes differ and are not zero, so a part put in the wrong place is noticed and each
// number fills its whole word count.
RsaParts Parts(int bits) {
    const size_t full = static_cast<size_t>(bits) / 8;
    const size_t half = full / 2;
    return {Filled(full, 0xC1, 0x11), Filled(full, 0x5D, 0x22), Filled(half, 0xE7, 0x33),
            Filled(half, 0xC9, 0x44), Filled(half, 0x7A, 0x55), Filled(half, 0x6B, 0x66),
            Filled(half, 0x4C, 0x77)};
}

TEST(RsaImportBlockTest, LaysOutEachForm) {
    struct Case {
        const char* name;
        int version;
        int bits;
        bool crt;
        size_t size;
        uint8_t p1;
        // Follows from the order of blocks: e and d come before n in the private exponent form,
        // giving 2 x 264 = 528, or 2 x 140 = 280 in the legacy form; the CRT form has n right
        // after e, at 264.
        size_t nOffset;  // where n's block starts
    };
    const Case cases[] = {
        {"1024 private exponent, version 112", 112, 1024, false, 792, 0x06, 528},
        {"2048 private exponent, version 112", 112, 2048, false, 792, 0x07, 528},
        {"1024 private exponent, version 100", 100, 1024, false, 420, 0x06, 280},
        {"1024 CRT", 112, 1024, true, 1208, 0x06, 264},
        {"2048 CRT", 112, 2048, true, 1208, 0x07, 264},
    };
    for (const Case& c : cases) {
        const RsaParts k = Parts(c.bits);
        KeyImportBlock block;
        const int result =
            c.crt ? Varnock::BuildRsaCrtBlock(c.bits, 65537, k.n, k.p, k.q, k.dp, k.dq, k.qinv, block)
                  : Varnock::BuildRsaPlainBlock(c.version, c.bits, 65537, k.n, k.d, block);
        ASSERT_EQ(result, 0) << c.name;
        ASSERT_EQ(block.data.size(), c.size) << c.name;
        EXPECT_EQ(block.p1, c.p1) << c.name;
        const uint8_t* data = block.data.data();
        EXPECT_EQ(Slice(data, 0, 4), Hex("01000000")) << c.name;
        const size_t words = static_cast<size_t>(c.bits) / 32;
        // n's top byte C1 is the last byte of its top word.
        const size_t nWords = c.version < 112 ? c.nOffset + 8 : c.nOffset + 4;
        EXPECT_EQ(Slice(data, c.nOffset, 4), Bytes({static_cast<uint8_t>(words), 0, 0, 0})) << c.name;
        EXPECT_EQ(data[nWords + 4 * words - 1], 0xC1) << c.name;
        EXPECT_EQ(data[nWords], 0x11) << c.name;
        if (c.version < 112) {
            // Legacy blocks carry the bit length in a second word: 65537 needs 17 bits, hex 11.
            EXPECT_EQ(Slice(data, 4, 8), Hex("11000000 01000100")) << c.name;
            EXPECT_EQ(Slice(data, c.nOffset + 4, 4), Hex("00040000")) << c.name << ": bit length 1024";
            EXPECT_EQ(Slice(data, 12, 128), Bytes(128, 0)) << c.name;
        } else {
            EXPECT_EQ(Slice(data, 4, 4), Hex("01000100")) << c.name;
            EXPECT_EQ(Slice(data, 8, 256), Bytes(256, 0)) << c.name;
        }
        if (c.crt) {
            // p, q, dP, dQ, qInv: half blocks from 528 on, each with its top byte.
            const uint8_t tops[] = {0xE7, 0xC9, 0x7A, 0x6B, 0x4C};
            for (size_t i = 0; i < 5; ++i) {
                // The wide blocks of e and n take 2 x 264 = 528 bytes; each half block has 4 count
                // bytes and room for 33 words, of which a 2048-bit key uses 32.
                const size_t at = 528 + i * 136;
                EXPECT_EQ(data[at], words / 2) << c.name << " part " << i;
                EXPECT_EQ(data[at + 4 + 4 * (words / 2) - 1], tops[i]) << c.name << " part " << i;
            }
        }
    }
}

TEST(RsaImportBlockTest, PartsWithLeadingZerosOrOneByteShortGiveTheSameBlock) {
    for (int bits : {1024, 2048}) {
        const RsaParts k = Parts(bits);
        KeyImportBlock expected;
        ASSERT_EQ(Varnock::BuildRsaCrtBlock(bits, 65537, k.n, k.p, k.q, k.dp, k.dq, k.qinv, expected), 0);

        RsaParts odd = k;
        odd.n.insert(odd.n.begin(), 0);  // a sign byte in front
        odd.p.insert(odd.p.begin(), 0);  // 129 bytes for 2048
        odd.qinv[0] = 0;                 // a part that is one byte short
        odd.qinv.erase(odd.qinv.begin());
        // The reference keeps qInv at full width with a zero top byte, the number that odd gives
        // one byte short.
        RsaParts shortExpected = k;
        shortExpected.qinv[0] = 0;
        KeyImportBlock want, got;
        ASSERT_EQ(Varnock::BuildRsaCrtBlock(bits, 65537, shortExpected.n, shortExpected.p, shortExpected.q,
                                            shortExpected.dp, shortExpected.dq, shortExpected.qinv, want),
                  0);
        ASSERT_EQ(Varnock::BuildRsaCrtBlock(bits, 65537, odd.n, odd.p, odd.q, odd.dp, odd.dq, odd.qinv, got),
                  0)
            << bits;
        EXPECT_TRUE(want.data == got.data) << bits;

        KeyImportBlock plain, plainOdd;
        Bytes shortD = k.d;
        shortD[0] = 0;
        ASSERT_EQ(Varnock::BuildRsaPlainBlock(112, bits, 3, k.n, shortD, plain), 0);
        ASSERT_EQ(Varnock::BuildRsaPlainBlock(112, bits, 3, odd.n, Bytes(shortD.begin() + 1, shortD.end()),
                                              plainOdd),
                  0);
        EXPECT_TRUE(plain.data == plainOdd.data) << bits;
    }
}

TEST(RsaImportBlockTest, RefusesWhatDoesNotFit) {
    const RsaParts k1024 = Parts(1024);
    const RsaParts k2048 = Parts(2048);
    Bytes bigP = k2048.p;
    bigP.insert(bigP.begin(), 1);
    KeyImportBlock b;
    struct Case {
        const char* name;
        int got;
        int want;
    };
    // The calls run while the table is filled, all into one block whose content is not examined.
    // Unsupported sizes and versions give 7, a part wider than its field gives 5.
    const Case cases[] = {
        {"2048 private exponent below 112",
         Varnock::BuildRsaPlainBlock(100, 2048, 65537, k2048.n, k2048.d, b), 7},
        {"3072 bits", Varnock::BuildRsaPlainBlock(112, 3072, 65537, k2048.n, k2048.d, b), 7},
        {"CRT 4096",
         Varnock::BuildRsaCrtBlock(4096, 3, k2048.n, k2048.p, k2048.q, k2048.dp, k2048.dq, k2048.qinv, b), 7},
        {"a 2048-bit n for 1024", Varnock::BuildRsaPlainBlock(112, 1024, 3, k2048.n, k1024.d, b), 5},
        {"p of 129 significant bytes",
         Varnock::BuildRsaCrtBlock(2048, 3, k2048.n, bigP, k2048.q, k2048.dp, k2048.dq, k2048.qinv, b), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(EccImportBlockTest, LaysOutPointAndScalar) {
    for (int bits : {256, 384}) {
        const size_t field = static_cast<size_t>(bits) / 8;
        const Bytes x = Filled(field, 0xA1, 0x01), y = Filled(field, 0xB2, 0x02),
                    s = Filled(field, 0xC3, 0x03);
        KeyImportBlock block;
        // The scalar is passed first but laid out last: x at 0, y at 52, scalar at 104, three
        // blocks of 4 + 48 bytes.
        ASSERT_EQ(Varnock::BuildEccBlock(bits, s, x, y, block), 0) << bits;
        ASSERT_EQ(block.data.size(), 156u);
        EXPECT_EQ(block.p1, bits == 256 ? 0x11 : 0x14);
        const uint8_t* d = block.data.data();
        // Each block: a zero word, then the top word (little-endian) first.
        EXPECT_EQ(Slice(d, 0, 8), Hex("00000000 010101A1")) << bits;
        EXPECT_EQ(Slice(d, 52, 8), Hex("00000000 020202B2")) << bits;
        EXPECT_EQ(Slice(d, 104, 8), Hex("00000000 030303C3")) << bits;

        // A scalar with a zero top byte given one byte short encodes the same.
        Bytes shortScalar(s.begin() + 1, s.end());
        Bytes zeroTop = s;
        zeroTop[0] = 0;
        KeyImportBlock a, b;
        ASSERT_EQ(Varnock::BuildEccBlock(bits, zeroTop, x, y, a), 0);
        ASSERT_EQ(Varnock::BuildEccBlock(bits, shortScalar, x, y, b), 0);
        EXPECT_TRUE(a.data == b.data) << bits;
    }
    KeyImportBlock block;
    // A 521-bit field takes 66 bytes, so it is the curve size that is refused; the 33-byte scalar
    // below is one byte over its field.
    EXPECT_EQ(Varnock::BuildEccBlock(521, Bytes(66, 1), Bytes(66, 1), Bytes(66, 1), block), 7);
    EXPECT_EQ(Varnock::BuildEccBlock(256, Bytes(33, 1), Bytes(32, 1), Bytes(32, 1), block), 5);
}

}  // namespace
