/*
 * Checks the three message helpers behind an RSA key request: the test of its arguments, the
 * reading of an import reply and the reading of a certificate reply. Bad arguments and incomplete
 * replies give status 87.
 */
#include "vault/management/key_request_messages.h"

#include <gtest/gtest.h>

#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;
using VaultTest::Element;

TEST(KeyRequestMessagesTest, RequestsAreCheckedBeforeAnyKeyIsMade) {
    struct Case {
        const char* name;
        int type;
        int slot;
        const char* value;
        int status;
    };
    // The accepted ranges are types 0 to 2, slots 0 to 23 and a value of exactly 12 characters;
    // the rows step just outside each limit.
    const Case cases[] = {
        {"generate", 0, 0, "ABCDEFGHIJKL", 0},        {"renew, last slot", 2, 23, "ABCDEFGHIJKL", 0},
        {"value of 11", 0, 1, "ABCDEFGHIJK", 87},     {"value of 13", 1, 1, "ABCDEFGHIJKLM", 87},
        {"unknown type", 3, 1, "ABCDEFGHIJKL", 87},   {"slot 24", 1, 24, "ABCDEFGHIJKL", 87},
        {"negative slot", 1, -1, "ABCDEFGHIJKL", 87},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, Varnock::CheckKeyRequest(c.type, c.slot, c.value)) << c.name;
}

TEST(KeyRequestMessagesTest, ImportReplyNeedsEveryPart) {
    std::vector<Element> all = {{0x20, Hex("30 01")}, {0x21, Hex("01 00 01")}, {0x22, Hex("C1")},
                                {0x23, Hex("D1")},    {0x24, Hex("E1")},       {0x25, Hex("E2")},
                                {0x26, Hex("E3")},    {0x27, Hex("E4")},       {0x28, Hex("E5")}};
    Varnock::ImportedKey key;
    ASSERT_EQ(0, Varnock::DecodeImportReply(VaultTest::Reply(0x55, all), true, key));
    // The exponent arrives as big-endian bytes: 01 00 01 is 65536 + 1.
    EXPECT_EQ(65537u, key.exponent);
    EXPECT_EQ(Hex("C1"), key.modulus);
    EXPECT_EQ(0xE5, key.qinv.at(0));

    for (size_t missing = 0; missing < all.size(); ++missing) {
        std::vector<Element> some = all;
        // The element stays in the reply with no bytes, so an empty part counts as a missing one.
        some[missing].value.clear();
        // Tags 24 to 28 hold the CRT parts. They are required when the second argument is true;
        // with false, a reply lacking one still decodes.
        const bool crt_part = all[missing].tag >= 0x24;
        EXPECT_EQ(87, Varnock::DecodeImportReply(VaultTest::Reply(0x55, some), true, key)) << missing;
        EXPECT_EQ(crt_part ? 0 : 87, Varnock::DecodeImportReply(VaultTest::Reply(0x55, some), false, key))
            << missing;
    }
}

TEST(KeyRequestMessagesTest, CertificateReplies) {
    std::vector<uint8_t> certificate;
    EXPECT_EQ(0,
              Varnock::DecodeCertificateReply(VaultTest::Reply(0x55, {{0x20, Hex("30 82")}}), certificate));
    EXPECT_EQ(Hex("30 82"), certificate);
    EXPECT_EQ(87, Varnock::DecodeCertificateReply(VaultTest::Reply(0x55, {{0x20, Hex("")}}), certificate));
    // The contents would be accepted under 55; the outer tag 56 alone makes this fail.
    EXPECT_EQ(87, Varnock::DecodeCertificateReply(VaultTest::Reply(0x56, {{0x20, Hex("30")}}), certificate));
}

}  // namespace
