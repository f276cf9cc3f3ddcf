// The certificate helpers over certificates and PKCS#12 files made at test
// time: stored forms unwrapped, summaries for the slot lists, and PFX files
// read into slot operations.
#include "client/certificates/certificate_helpers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/test_pfx.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::PadLeft;
using Testkit::PfxContents;
using Testkit::PfxSpec;
using namespace Varnock;

// GzipCompress appends, so starting from an empty vector leaves just the gzip data.
Bytes Gzip(const Bytes& data) {
    Bytes out;
    EXPECT_TRUE(GzipCompress(out, data.data(), data.size()));
    return out;
}

// 70 {value} 71 {flag} FE {}, as a token stores a certificate.
Bytes Stored(const Bytes& value, uint8_t flag) {
    // 0x82 announces two length bytes, high byte first: 300 bytes of value are written as 01 2C. A
    // value must therefore stay below 65536 bytes.
    Bytes out = {0x70, 0x82, static_cast<uint8_t>(value.size() >> 8), static_cast<uint8_t>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    out.insert(out.end(), {0x71, 0x01, flag, 0xFE, 0x00});
    return out;
}

// The output starts with a byte of rubbish, so an expected empty result also proves that a failed
// unwrap clears it.
Bytes Unwrapped(const Bytes& stored, bool& ok) {
    Bytes out = {0xEE};
    ok = UnwrapCertificate(out, stored);
    return out;
}

TEST(CertificateHelpers, UnwrapCertificate) {
    const Bytes der = Testkit::MakeCertificateDer({});
    ASSERT_FALSE(der.empty());
    // A certificate whose DER form is well over 2048 bytes, even gzipped.
    PfxSpec big;
    big.keyType = "EC";
    for (int i = 0; i < 40; ++i)
        big.commonNames.push_back("name " + std::to_string(i) + std::string(50, 'x'));
    const Bytes bigDer = Testkit::MakeCertificateDer(big);
    ASSERT_GT(bigDer.size(), 2048u);
    Bytes damaged = Gzip(der);
    // Half of the gzip data keeps a good header but breaks off inside the compressed part, so
    // inflating starts and then fails.
    damaged.resize(damaged.size() / 2);
    // One byte more than the bound once inflated, yet small while compressed, since it is all
    // zeros.
    const Bytes bomb = Gzip(Bytes(kMaxStoredCertificate + 1, 0));
    // Gzip data whose bytes also read as objects, one of them tagged 70: a
    // name in its header holds "70 03 abc" (about 1 in 70 gzipped
    // certificates reads so without one).
    Bytes looksWrapped = Gzip(der);
    // Byte 3 of a gzip header holds the flags, and bit 0x08 says that a file name follows.
    looksWrapped[3] |= 0x08;
    const Bytes name = {0x41, 0x70, 0x03, 'a', 'b', 'c', 0x00};
    // The name follows the fixed ten header bytes and ends with its zero byte. The data still
    // inflates to the same certificate.
    looksWrapped.insert(looksWrapped.begin() + 10, name.begin(), name.end());

    // Inside a 70 object a value that does not inflate is returned as it is, so damaged or
    // oversized gzip data still counts as a success there. Without the wrapper the data has to be
    // gzip that inflates within the bound, so the same bytes fail. Gzip data that also reads as
    // objects must be inflated and not unwrapped once more.
    struct Case {
        const char* name;
        Bytes stored;
        bool ok;
        Bytes expected;
    } cases[] = {
        {"70 plain DER", Stored(der, 0x00), true, der},
        {"70 gzip DER", Stored(Gzip(der), 0x01), true, der},
        {"raw gzip", Gzip(der), true, der},
        {"70 gzip that reads as a 70 object", Stored(looksWrapped, 0x01), true, der},
        {"raw gzip that reads as a 70 object", looksWrapped, true, der},
        {"70 over 2048 bytes, gzip", Stored(Gzip(bigDer), 0x01), true, bigDer},
        {"70 damaged gzip: the value as it is", Stored(damaged, 0x01), true, damaged},
        {"raw damaged gzip", damaged, false, {}},
        {"raw DER is no gzip", der, false, {}},
        {"empty 70 and nothing else", {0x70, 0x00, 0xFE, 0x00}, false, {}},
        {"inflates beyond the bound", Stored(bomb, 0x01), true, bomb},
        {"raw, inflates beyond the bound", bomb, false, {}},
        {"nothing", {}, false, {}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const Bytes out = Unwrapped(c.stored, ok);
        EXPECT_EQ(c.ok, ok) << c.name;
        EXPECT_EQ(c.expected, out) << c.name;
    }
    // Nested 70 objects, deeper than any stack would take by recursion.
    const Bytes inner = Gzip(der);
    // Each level adds a header of five bytes, so level 0 announces the inner data plus 19999 times
    // 5, or 99995 bytes. That is more than two length bytes can express, hence 0x83 with three.
    // The last level announces just the gzip data.
    const size_t levels = 20000;
    Bytes nested;
    for (size_t level = 0; level < levels; ++level) {
        const size_t length = inner.size() + 5 * (levels - 1 - level);
        nested.insert(nested.end(), {0x70, 0x83, static_cast<uint8_t>(length >> 16),
                                     static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    }
    nested.insert(nested.end(), inner.begin(), inner.end());
    bool ok = false;
    // All the levels have to be peeled off before the gzip data inside is inflated.
    EXPECT_EQ(der, Unwrapped(nested, ok));
    EXPECT_TRUE(ok);
}

TEST(CertificateHelpers, GzipCompressAppends) {
    const Bytes data(5000, 'a');
    Bytes out = {1, 2, 3};
    ASSERT_TRUE(GzipCompress(out, data.data(), data.size()));
    ASSERT_GT(out.size(), 3u);
    EXPECT_EQ((Bytes{1, 2, 3}), Bytes(out.begin(), out.begin() + 3));
    bool ok = false;
    // What follows the three old bytes must be a complete gzip stream by itself.
    EXPECT_EQ(data, Unwrapped(Bytes(out.begin() + 3, out.end()), ok));
}

// With several common names the last one counts, and a subject without any gives an empty text.
// Each certificate is read in two ways, straight from its subject and through the summary of its
// stored form, which must agree.
TEST(CertificateHelpers, CommonNames) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {{"First", "Second"}, "Second"},
        {{"Zo\xC3\xAB M\xC3\xBCller"}, "Zo\xC3\xAB M\xC3\xBCller"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        PfxSpec spec;
        spec.keyType = "EC";
        spec.commonNames = c.names;
        const Bytes der = Testkit::MakeCertificateDer(spec);
        // d2i_X509 moves the pointer it is given past what it has read, so it gets a copy of the
        // start address.
        const unsigned char* p = der.data();
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(c.expected, GetCommonNames(X509_get_subject_name(cert)));
        X509_free(cert);

        CertificateSummary summary;
        ASSERT_TRUE(ParseCertificateSummary(Stored(Gzip(der), 1), summary));
        EXPECT_EQ(c.expected, summary.commonName);
    }
}

// A key type without a slot algorithm still gives a summary with its common name; only the
// algorithm is 255 and the text "N/A". The certificates go in as bare DER, which the summary
// accepts although UnwrapCertificate refuses it.
TEST(CertificateHelpers, SummaryKeyTypes) {
    struct Case {
        const char* type;
        int bits;
        const char* curve;
        uint8_t algorithm;
        const char* text;
    } cases[] = {
        {"RSA", 1024, "", kPivRsa1024, "RSA-1024"},
        {"RSA", 2048, "", kPivRsa2048, "RSA-2048"},
        {"RSA", 3072, "", 255, "N/A"},
        {"EC", 0, "P-256", kPivEccP256, "ECC P256"},
        {"EC", 0, "P-384", kPivEccP384, "ECC P384"},
        {"EC", 0, "P-521", 255, "N/A"},
    };
    for (const Case& c : cases) {
        PfxSpec spec;
        spec.keyType = c.type;
        spec.rsaBits = c.bits;
        spec.curve = c.curve;
        spec.commonNames = {"Holder"};
        CertificateSummary summary;
        ASSERT_TRUE(ParseCertificateSummary(Testkit::MakeCertificateDer(spec), summary)) << c.text;
        EXPECT_EQ(c.algorithm, summary.algorithm) << c.text;
        EXPECT_EQ(c.text, summary.keyType);
        EXPECT_EQ("Holder", summary.commonName);
    }
    CertificateSummary summary;
    EXPECT_FALSE(ParseCertificateSummary({}, summary));
    // A well-formed DER sequence holding the integer 5: it unwraps, but it is no certificate.
    EXPECT_FALSE(ParseCertificateSummary(Stored({0x30, 0x03, 0x02, 0x01, 0x05}, 0), summary));
}

class PfxImport : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pfx-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Besides writing the file it fills in contents with the key numbers and the certificate
    // inside, which ExpectFilled later takes as the expected values.
    std::string Write(const std::string& name, const PfxSpec& spec, PfxContents& contents) {
        const std::string path = dir_ + "/" + name + ".pfx";
        EXPECT_TRUE(Testkit::WritePfxFile(path, spec, contents)) << name;
        return path;
    }

    // The operation's key parts and certificate against what the file holds.
    static void ExpectFilled(const PivSlotOperation& op, const PfxContents& contents, int bits, bool rsa,
                             const std::string& name) {
        const auto& n = contents.numbers;
        if (rsa) {
            // For RSA-2048 the modulus and the private exponent take 256 bytes and the five
            // prime-related parts 128 each. Numbers are stored without leading zeros, so they are
            // padded to these fixed widths before comparing.
            const size_t full = static_cast<size_t>(bits) / 8, half = full / 2;
            const size_t widths[] = {full, full, half, half, half, half, half};
            const int from[] = {0, 2, 3, 4, 5, 6, 7};  // n e d p q dp dq qinv, e aside
            for (int i = 0; i < kPivKeyParts; ++i)
                EXPECT_EQ(PadLeft(n[static_cast<size_t>(from[i])], widths[i]), op.parts[i])
                    << name << " part " << i;
            // Folds the big-endian bytes into one number: 01 00 01 becomes 65537. The exponent has
            // a field of its own and is no key part.
            uint32_t e = 0;
            for (uint8_t b : n[1]) e = (e << 8) | b;
            EXPECT_EQ(static_cast<int32_t>(e), op.publicExponent) << name;
        } else {
            // 32 bytes for P-256 and 48 for P-384. The numbers of an EC file are the scalar, then
            // the point's X and Y.
            const size_t width = static_cast<size_t>(bits) / 8;
            EXPECT_TRUE(op.parts[kPartN].empty()) << name;
            EXPECT_EQ(PadLeft(n[0], width), op.parts[kPartEccScalar]) << name;
            EXPECT_EQ(PadLeft(n[1], width), op.parts[kPartEccX]) << name;
            EXPECT_EQ(PadLeft(n[2], width), op.parts[kPartEccY]) << name;
            for (int i = kPartEccY + 1; i < kPivKeyParts; ++i) EXPECT_TRUE(op.parts[i].empty()) << name;
        }
        // The import compresses the certificate before storing it, so it has to be unwrapped to
        // get the file's DER back.
        EXPECT_EQ(1, op.compressed) << name;
        Bytes der;
        EXPECT_TRUE(UnwrapCertificate(der, op.certificate)) << name;
        EXPECT_EQ(contents.certificateDer, der) << name;
    }

    std::string dir_;
};

// Refused files carry 0 for algorithm and bits, as those columns are read only after a success.
// Three primes are refused because the slot operation has parts for two. The rows on empty and
// absent passwords are separate because PKCS#12 derives different keys from the two.
TEST_F(PfxImport, KeyTypesAndRefusals) {
    struct Case {
        const char* name;
        PfxSpec spec;
        bool rsa1024Only;
        const char* password;  // as typed; null: the file's own
        int result;
        uint8_t algorithm;
        int bits;
    };
    auto rsa = [](int bits) {
        PfxSpec s;
        s.rsaBits = bits;
        return s;
    };
    auto ec = [](const char* curve) {
        PfxSpec s;
        s.keyType = "EC";
        s.curve = curve;
        return s;
    };
    // The spec is taken by value, so each row changes its own copy and the whole table can be
    // written as one expression.
    auto with = [](PfxSpec s, auto change) {
        change(s);
        return s;
    };
    const Case cases[] = {
        {"RSA-1024", rsa(1024), false, nullptr, 0, kPivRsa1024, 1024},
        {"RSA-2048", rsa(2048), false, nullptr, 0, kPivRsa2048, 2048},
        {"RSA-1024 where only it is allowed", rsa(1024), true, nullptr, 0, kPivRsa1024, 1024},
        {"P-256", ec("P-256"), false, nullptr, 0, kPivEccP256, 256},
        {"P-384", ec("P-384"), false, nullptr, 0, kPivEccP384, 384},
        {"RSA-3072", rsa(3072), false, nullptr, kPfxUnsupported, 0, 0},
        {"RSA-2048, RSA-1024 only", rsa(2048), true, nullptr, kPfxUnsupported, 0, 0},
        {"P-256, RSA-1024 only", ec("P-256"), true, nullptr, kPfxUnsupported, 0, 0},
        {"P-521", ec("P-521"), false, nullptr, kPfxUnsupported, 0, 0},
        {"RSA-2048 of three primes", with(rsa(2048), [](PfxSpec& s) { s.rsaPrimes = 3; }), false, nullptr,
         kPfxUnsupported, 0, 0},
        {"no key", with(rsa(1024), [](PfxSpec& s) { s.withKey = false; }), false, nullptr, kPfxNoKey, 0, 0},
        {"wrong password", rsa(1024), false, "not it", kPfxBadPassword, 0, 0},
        {"empty password", with(rsa(1024), [](PfxSpec& s) { s.password = ""; }), false, nullptr, 0,
         kPivRsa1024, 1024},
        {"no password, none typed", with(rsa(1024), [](PfxSpec& s) { s.noPassword = true; }), false, "", 0,
         kPivRsa1024, 1024},
        {"empty password, one typed", with(rsa(1024), [](PfxSpec& s) { s.password = ""; }), false, "secret",
         kPfxBadPassword, 0, 0},
        {"key parts with leading zeros", with(rsa(1024), [](PfxSpec& s) { s.shortPrivatePart = true; }),
         false, nullptr, 0, kPivRsa1024, 1024},
    };
    for (const Case& c : cases) {
        PfxContents contents;
        const std::string path = Write(c.name, c.spec, contents);
        PivSlotOperation op;
        // The caller sets operation and slot before the import, which must leave both alone
        // whether it succeeds or not.
        op.operation = kPivImportKey;
        op.slot = 5;
        // A row without a typed password uses the one the file was written with.
        const std::string password = c.password ? c.password : c.spec.password;
        EXPECT_EQ(c.result, ImportPfxFile(path, password, op, c.rsa1024Only)) << c.name;
        EXPECT_EQ(kPivImportKey, op.operation) << c.name;
        EXPECT_EQ(5, op.slot) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(c.algorithm, op.algorithm) << c.name;
            ExpectFilled(op, contents, c.bits, c.spec.keyType == "RSA", c.name);
        }
    }
}

// Only a file that cannot be opened is reported as missing. Contents that are no PKCS#12, an empty
// file included, give the same result as a wrong password.
TEST_F(PfxImport, FilesThatAreNoPfx) {
    PivSlotOperation op;
    EXPECT_EQ(kPfxNoFile, ImportPfxFile(dir_ + "/missing.pfx", "secret", op, false));
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the import reads it.
    std::ofstream(dir_ + "/text.pfx") << "-----BEGIN CERTIFICATE-----\nnot this\n";
    EXPECT_EQ(kPfxBadPassword, ImportPfxFile(dir_ + "/text.pfx", "secret", op, false));
    std::ofstream(dir_ + "/empty.pfx").close();
    EXPECT_EQ(kPfxBadPassword, ImportPfxFile(dir_ + "/empty.pfx", "", op, false));
}

// RC2 lives in OpenSSL's legacy provider. Loading a provider explicitly can keep the default one
// from being loaded by itself, which would leave the rest of the process without SHA-256 or AES;
// the two fetches at the end check for that.
TEST_F(PfxImport, LegacyRc2FileAndTheLibraryAfterwards) {
    PfxSpec spec;
    spec.rsaBits = 1024;
    spec.legacyRc2 = true;
    PfxContents contents;
    const std::string path = Write("rc2", spec, contents);
    PivSlotOperation op;
    ASSERT_EQ(0, ImportPfxFile(path, spec.password, op, false));
    ExpectFilled(op, contents, 1024, true, "rc2");
    // The program's other uses of the library still find their algorithms.
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EXPECT_NE(sha256, nullptr);
    EVP_MD_free(sha256);
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EXPECT_NE(aes, nullptr);
    EVP_CIPHER_free(aes);
}

}  // namespace
