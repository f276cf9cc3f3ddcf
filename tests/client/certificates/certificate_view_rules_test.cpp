// What the certificate viewer shows of a certificate, and the slot numbers
// of the certificates dialog's lists.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "client/certificates/certificate_details.h"
#include "client/certificates/certificate_slot_rules.h"
#include "testkit/test_pfx.h"

namespace {

using namespace Varnock;

// An EC and an RSA certificate are read in turn into the same details object, and then input that
// is no certificate is refused.
TEST(CertificateDetails, TextsOfACertificate) {
    Testkit::PfxSpec spec;
    spec.keyType = "EC";
    spec.curve = "P-384";
    // C3 85 is the UTF-8 form of one accented letter. The subject and issuer texts must carry it
    // unescaped.
    spec.commonNames = {"Ann \xC3\x85s"};
    const std::vector<uint8_t> der = Testkit::MakeCertificateDer(spec);
    CertificateDetails details;
    ASSERT_TRUE(ReadCertificateDetails(der, details));
    EXPECT_EQ("O = Tests, CN = Ann \xC3\x85s", details.subject);
    EXPECT_EQ(details.subject, details.issuer);  // self-signed
    EXPECT_EQ("12:34", details.serial);
    EXPECT_EQ("EC P-384 (384 bits)", details.key);
    EXPECT_EQ(22u, details.validFrom.size()) << details.validFrom;  // "07/04/2026 09:05:30 PM"
    EXPECT_NE(details.validFrom, details.validTo);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(1, EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr));
    EXPECT_EQ(ColonHex(digest, length), details.sha256);
    // A digest prints as two hex digits per byte with colons between: 32 bytes give 64 + 31 = 95
    // characters, and SHA-1's 20 bytes give 40 + 19 = 59.
    EXPECT_EQ(95u, details.sha256.size());
    EXPECT_EQ(59u, details.sha1.size());

    spec.keyType = "RSA";
    spec.rsaBits = 1024;
    ASSERT_TRUE(ReadCertificateDetails(Testkit::MakeCertificateDer(spec), details));
    EXPECT_EQ("RSA (1024 bits)", details.key);
    // 30 00 is a well-formed but empty DER sequence, so parsing has to fail on the missing fields,
    // not on the framing.
    EXPECT_FALSE(ReadCertificateDetails({0x30, 0x00}, details));
    EXPECT_FALSE(ReadCertificateDetails({}, details));
}

TEST(CertificateSlotRules, ItemTextsAndTheirSlots) {
    EXPECT_EQ(L" 3. Empty slot", SlotItemText(3, L"Empty slot"));
    EXPECT_EQ(L"24. Ann - RSA-2048", SlotItemText(24, L"Ann - RSA-2048"));
    // Slot 0 means that the text names no slot, as for numbers outside 1 to 24 or text that
    // doesn't start with a number. A bare "9" counts without its dot, and "007" reads as 7.
    struct Case {
        const wchar_t* text;
        int slot;
    } cases[] = {
        {L" 1. Empty slot", 1}, {L"24. x", 24}, {L"25. x", 0}, {L" 0. x", 0},
        {L"x 3.", 0},           {L"", 0},       {L"9", 9},     {L"100. x", 0},
        {L"007. x", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(c.slot, SlotOfItemText(c.text)) << c.text;
    // 111 and 112 are the two sides of the version limit between 4 and 24 slots.
    EXPECT_EQ(4, PivSlotCount(111));
    EXPECT_EQ(24, PivSlotCount(112));
}

}  // namespace
