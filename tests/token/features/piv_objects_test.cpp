#include "token/features/piv_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testkit/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;

TEST(PivSlotTableTest, GivesReferenceAndObjectByVersion) {
    struct Case {
        const char* name;
        int slot;
        bool newLayout;
        uint8_t reference;
        uint32_t object;
    };
    const Case cases[] = {
        {"slot 0 authentication", 0, false, 0x9A, 0x5FC105},
        {"slot 1 key management", 1, true, 0x9D, 0x5FC10B},
        {"slot 2 below 112: digital signature", 2, false, 0x9C, 0x5FC10A},
        {"slot 2 from 112: retired 82", 2, true, 0x82, 0x5FC10D},
        {"slot 3 below 112: card authentication", 3, false, 0x9E, 0x5FC101},
        {"slot 3 from 112", 3, true, 0x83, 0x5FC10E},
        {"slot 4 from 112", 4, true, 0x84, 0x5FC10F},
        {"slot 21 from 112", 21, true, 0x95, 0x5FC120},
        {"slot 22 signature in both", 22, false, 0x9C, 0x5FC10A},
        {"slot 23 card authentication in both", 23, true, 0x9E, 0x5FC101},
        {"a key reference passes through", 0x9A, true, 0x9A, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Varnock::PivSlotKeyReference(c.slot, c.newLayout), c.reference) << c.name;
        EXPECT_EQ(Varnock::PivSlotObjectTag(c.slot, c.newLayout), c.object) << c.name;
    }
    // Every one of the 24 slots has its own object and reference from 112.
    std::vector<uint32_t> objects;
    std::vector<uint8_t> references;
    for (int slot = 0; slot < Varnock::kPivSlots; ++slot) {
        objects.push_back(Varnock::PivSlotObjectTag(slot, true));
        references.push_back(Varnock::PivSlotKeyReference(slot, true));
    }
    std::sort(objects.begin(), objects.end());
    std::sort(references.begin(), references.end());
    EXPECT_EQ(std::unique(objects.begin(), objects.end()), objects.end());
    EXPECT_EQ(std::unique(references.begin(), references.end()), references.end());
}

TEST(PivSlotTableTest, ChecksKeyPartLengthsWithoutCountingLeadingZeros) {
    struct Case {
        const char* name;
        uint8_t algorithm;
        int part;
        Bytes value;
        int result;
    };
    Bytes p129(129, 0x55);
    p129[0] = 0;
    Bytes p129Big(129, 0x55);
    const Case cases[] = {
        {"p of 127 bytes for 2048", Varnock::kPivRsa2048, Varnock::kPartP, Bytes(127, 0x55), 0},
        {"p of 129 bytes with a zero in front", Varnock::kPivRsa2048, Varnock::kPartP, p129, 0},
        {"p of 129 significant bytes", Varnock::kPivRsa2048, Varnock::kPartP, p129Big, 5},
        {"n of 257 bytes", Varnock::kPivRsa2048, Varnock::kPartN, Bytes(257, 1), 5},
        {"ECC X of 32 bytes for P-256", Varnock::kPivEccP256, Varnock::kPartEccX, Bytes(32, 1), 0},
        {"ECC X of 33 bytes for P-256", Varnock::kPivEccP256, Varnock::kPartEccX, Bytes(33, 1), 5},
        {"ECC scalar of 48 bytes for P-384", Varnock::kPivEccP384, Varnock::kPartEccScalar, Bytes(48, 1), 0},
    };
    for (const Case& c : cases) {
        Varnock::PivSlotOperation op;
        op.algorithm = c.algorithm;
        op.parts[c.part] = c.value;
        EXPECT_EQ(Varnock::CheckKeyPartLengths(op, Varnock::PivAlgorithmBits(c.algorithm)), c.result)
            << c.name;
    }
}

TEST(PivObjectsTest, EncodesCertificateCapabilityContainerAndChuid) {
    EXPECT_EQ(Varnock::EncodeCertificateObject(Hex("30 01 02"), 0), Hex("70 03 30 01 02 71 00 FE 00"));
    EXPECT_EQ(Varnock::EncodeCertificateObject(Hex("1F 8B"), 0x101), Hex("70 02 1F 8B 71 01 01 FE 00"));

    uint8_t fixed[16];
    for (int i = 0; i < 16; ++i) fixed[i] = static_cast<uint8_t>(0xA0 + i);
    const Varnock::TokenId applet{{0x12, 0x34, 0x56, 0x78, 0x9A}};
    EXPECT_EQ(
        Varnock::EncodeCapabilityContainer(fixed, applet),
        Hex("F0 15 A0A1A2A3A4A5A6A7A8A9AAABACADAEAF 123456789A F1 01 21 F2 01 21 F3 00 F4 01 00 F5 01 10"
            "F6 11 0000000000000000000000000000000000 F7 00 FA 00 FB 00 FC 00 FD 00 FE 00"));

    // The FASC-N of all nines: start sentinel, the fields with separators,
    // end sentinel and LRC, five bits each (four data bits, odd parity).
    const auto fascn = Varnock::AllNinesFascn();
    EXPECT_EQ(Bytes(fascn.begin(), fascn.end()), Hex("D4E739DA739CED39CE739DA769DA739CE739CE739CE739CFF3"));

    Varnock::PivGuid guid;
    ASSERT_TRUE(Varnock::NewPivGuid(guid));
    EXPECT_EQ(guid[7] >> 4, 4) << "version 4, third field little-endian";
    EXPECT_EQ(guid[8] & 0xC0, 0x80);
    const Bytes chuid = Varnock::EncodeChuid(guid);
    const Bytes head = Hex("30 19 D4E739DA739CED39CE739DA769DA739CE739CE739CE739CFF3 34 10");
    EXPECT_EQ(Bytes(chuid.begin(), chuid.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(Bytes(chuid.end() - 14, chuid.end()), Hex("35 08 3030303030303030 3E 00 FE 00"));
    EXPECT_FALSE(Varnock::ChuidCarriesData(chuid)) << "the CHUID written here is not PIV data";
}

TEST(PivObjectsTest, TellsAChuidThatCarriesData) {
    struct Case {
        const char* name;
        const char* content;
        bool carries;
    };
    const Case cases[] = {
        {"signature in 3E", "35 08 3030303030303030 3E 01 AA", true},
        {"expiry other than zeros", "35 08 3230333030313031 3E 00", true},
        {"zeros and empty 3E", "35 08 3030303030303030 3E 00", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Varnock::ChuidCarriesData(Hex(c.content)), c.carries) << c.name;
}

TEST(PivObjectsTest, ReadsTheGeneratedPublicKey) {
    Bytes p256Reply = Hex("7F49 43 86 41 04");
    for (int i = 1; i <= 64; ++i) p256Reply.push_back(static_cast<uint8_t>(i));
    Varnock::PivSlotOperation ecc;
    ecc.algorithm = Varnock::kPivEccP256;
    ASSERT_EQ(Varnock::ReadGeneratedPublicKey(p256Reply, ecc), 0);
    EXPECT_EQ(ecc.parts[Varnock::kPartEccX].front(), 1);
    EXPECT_EQ(ecc.parts[Varnock::kPartEccX].size(), 32u);
    EXPECT_EQ(ecc.parts[Varnock::kPartEccY].front(), 33);
    EXPECT_EQ(ecc.parts[Varnock::kPartEccY].back(), 64);

    Varnock::PivSlotOperation rsa;
    rsa.algorithm = Varnock::kPivRsa1024;
    ASSERT_EQ(Varnock::ReadGeneratedPublicKey(Hex("7F49 09 81 02 C1 01 82 03 01 00 01"), rsa), 0);
    EXPECT_EQ(rsa.parts[Varnock::kPartN], Hex("C1 01"));
    EXPECT_EQ(rsa.publicExponent, 65537);

    struct Case {
        const char* name;
        uint8_t algorithm;
        const char* reply;
    };
    const Case bad[] = {
        {"no 7F49", Varnock::kPivRsa1024, "81 01 01 82 01 03"},
        {"RSA without exponent", Varnock::kPivRsa1024, "7F49 03 81 01 01"},
        {"P-384 point of P-256 size", Varnock::kPivEccP384, "7F49 03 86 01 04"},
    };
    for (const Case& c : bad) {
        Varnock::PivSlotOperation op;
        op.algorithm = c.algorithm;
        EXPECT_EQ(Varnock::ReadGeneratedPublicKey(Hex(c.reply), op), 1) << c.name;
    }
}

}  // namespace
