// PIV slot operations against the simulated token: key imports that the
// token reads back (and checks: p times q is n, the scalar gives the point),
// generation, certificates with the capability container and CHUID, clearing,
// and the card-management key.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "tests/token/feature_fixture.h"
#include "platform/settings.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Headers = std::vector<std::string>;
using Varnock::PivSlotOperation;

// Big-endian bytes without leading zeros, so a part can come out shorter than its field. OpenSSL
// allocates the number because bn starts as null, and it is freed here.
Bytes Param(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1) << name;
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_clear_free(bn);
    return out;
}

// Puts both sides of a comparison in one form: the token holds numbers without leading zeros.
Bytes Stripped(Bytes b) {
    while (!b.empty() && b.front() == 0) b.erase(b.begin());
    return b;
}

// A key generated on the test side, its parts in the operation.
PivSlotOperation RsaImport(int bits, uint8_t slot) {
    // The key size passes through variable arguments and must have type size_t, hence the cast.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    PivSlotOperation op;
    op.operation = Varnock::kPivImportKey;
    op.algorithm = bits == 1024 ? Varnock::kPivRsa1024 : Varnock::kPivRsa2048;
    op.slot = slot;
    op.publicExponent = 65537;
    // Listed in the order of the part indexes, n first, as the loop below uses one index for both.
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,           OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1,     OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1,   OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    for (int i = 0; i < Varnock::kPivKeyParts; ++i) op.parts[i] = Param(key, names[i]);
    EVP_PKEY_free(key);
    return op;
}

PivSlotOperation EccImport(int bits, uint8_t slot) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", bits == 256 ? "P-256" : "P-384");
    PivSlotOperation op;
    op.operation = Varnock::kPivImportKey;
    op.algorithm = bits == 256 ? Varnock::kPivEccP256 : Varnock::kPivEccP384;
    op.slot = slot;
    // Room for an uncompressed P-384 point: one format byte and two coordinates of 48 bytes.
    uint8_t point[97];
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &length);
    // A length of 65 gives 32 for P-256 and 97 gives 48 for P-384. The coordinates keep their
    // leading zeros, while the scalar from Param may be shorter.
    const size_t field = (length - 1) / 2;
    op.parts[Varnock::kPartEccX].assign(point + 1, point + 1 + field);
    op.parts[Varnock::kPartEccY].assign(point + 1 + field, point + length);
    op.parts[Varnock::kPartEccScalar] = Param(key, OSSL_PKEY_PARAM_PRIV_KEY);
    EVP_PKEY_free(key);
    return op;
}

class PivCommandsTest : public FeatureFixture {};

TEST_F(PivCommandsTest, ImportsKeysTheTokenReadsBack) {
    struct Case {
        const char* name;
        int version;
        PivSlotOperation op;
        uint8_t reference;
        std::vector<std::string> parts;  // what the token holds afterwards
    };
    PivSlotOperation crt1024 = RsaImport(1024, 0);
    PivSlotOperation crt2048 = RsaImport(2048, 4);
    // Parts with a sign byte in front and a part one byte short.
    crt2048.parts[Varnock::kPartP].insert(crt2048.parts[Varnock::kPartP].begin(), 0);
    crt2048.parts[Varnock::kPartN].insert(crt2048.parts[Varnock::kPartN].begin(), 0);
    PivSlotOperation plain = RsaImport(1024, 2);
    // Without the CRT parts the import uses n and the private exponent. The other RSA operations
    // in this test carry both forms, and there the CRT parts are used.
    for (int i = Varnock::kPartP; i <= Varnock::kPartQinv; ++i) plain.parts[i].clear();
    PivSlotOperation legacy = plain;
    // The reference depends on the version as well as the slot: slot 2 is 9C at 111 but 82 at 112,
    // and the generation test reaches 9C through slot 22 at 114.
    const Case cases[] = {
        {"RSA-1024 CRT", 112, crt1024, 0x9A, {"n", "p", "q", "dp", "dq", "qinv"}},
        {"RSA-2048 CRT with leading zeros", 114, crt2048, 0x84, {"n", "p", "q", "dp", "dq", "qinv"}},
        {"RSA-1024 private exponent", 112, plain, 0x82, {"n", "d", "e"}},
        {"RSA-1024 private exponent below 112", 111, legacy, 0x9C, {"n", "d", "e"}},
        {"P-256", 112, EccImport(256, 5), 0x85, {"x", "y", "s"}},
        {"P-384", 119, EccImport(384, 23), 0x9E, {"x", "y", "s"}},
    };
    // "e" has no entry, since the exponent is a number field and not a part; the loop handles it
    // before the lookup, which would throw.
    const std::map<std::string, int> positions = {
        {"n", Varnock::kPartN},        {"d", Varnock::kPartD},    {"p", Varnock::kPartP},
        {"q", Varnock::kPartQ},        {"dp", Varnock::kPartDp},  {"dq", Varnock::kPartDq},
        {"qinv", Varnock::kPartQinv},  {"x", Varnock::kPartEccX}, {"y", Varnock::kPartEccY},
        {"s", Varnock::kPartEccScalar}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseToken(c.version);
        // A copy, because the call takes a changeable operation and the expected parts are read
        // from c.op afterwards.
        PivSlotOperation op = c.op;
        ASSERT_EQ(card->ApplyPivSlotOperation(op), 0);
        ASSERT_EQ(Sim().pivKeys.count(c.reference), 1u);
        const Testkit::SimPivKey& held = Sim().pivKeys[c.reference];
        for (const std::string& name : c.parts) {
            if (name == "e") {
                EXPECT_EQ(held.parts.at("e"), (Bytes{1, 0, 1}));
                continue;
            }
            EXPECT_EQ(held.parts.at(name), Stripped(c.op.parts[positions.at(name)])) << name;
        }
        Bytes chuid;
        EXPECT_FALSE(token->DataObject(0x5FC102, chuid)) << "an import without certificate leaves the CHUID";
    }
}

TEST_F(PivCommandsTest, RefusesWhatDoesNotFit) {
    struct Case {
        const char* name;
        int version;
        PivSlotOperation op;
        int result;
    };
    PivSlotOperation bigP = RsaImport(1024, 0);
    // A leading 1 makes 65 significant bytes for a field of 64; a leading 0 would be dropped.
    bigP.parts[Varnock::kPartP].insert(bigP.parts[Varnock::kPartP].begin(), 1);
    PivSlotOperation slot4 = RsaImport(1024, 4);
    PivSlotOperation slot24 = RsaImport(1024, 24);
    PivSlotOperation unknown = RsaImport(1024, 0);
    // The parts are emptied as well, and the result is still 7, the code for the algorithm, not 5.
    unknown.algorithm = 9;
    unknown.parts[Varnock::kPartN].clear();
    unknown.parts[Varnock::kPartD].clear();
    for (int i = Varnock::kPartP; i <= Varnock::kPartQinv; ++i) unknown.parts[i].clear();
    PivSlotOperation rsa2048Old = RsaImport(2048, 0);
    // Clearing these parts selects the private exponent form, which is taken for 2048 bits only
    // from 112 on.
    for (int i = Varnock::kPartP; i <= Varnock::kPartQinv; ++i) rsa2048Old.parts[i].clear();
    PivSlotOperation eccOld = EccImport(256, 0);
    PivSlotOperation badOperation;
    badOperation.operation = 7;
    const Case cases[] = {
        {"p over its field", 112, bigP, 5},
        {"slot 4 below 112", 111, slot4, 6},
        {"slot 24", 114, slot24, 6},
        {"unknown algorithm", 114, unknown, 7},
        {"RSA-2048 below 112", 111, rsa2048Old, 7},
        {"ECC below 112", 111, eccOld, 5},
        {"unknown operation", 114, badOperation, 9},
    };
    for (const Case& c : cases) {
        UseToken(c.version);
        PivSlotOperation op = c.op;
        EXPECT_EQ(card->ApplyPivSlotOperation(op), c.result) << c.name;
        // A refusal has to come before any key reaches the token.
        EXPECT_TRUE(Sim().pivKeys.empty()) << c.name;
    }
}

TEST_F(PivCommandsTest, GeneratesKeyPairs) {
    UseToken(114);
    struct Case {
        uint8_t algorithm;
        uint8_t slot;
        uint8_t reference;
    };
    const Case cases[] = {
        {Varnock::kPivEccP256, 0, 0x9A}, {Varnock::kPivEccP384, 3, 0x83}, {Varnock::kPivRsa1024, 22, 0x9C}};
    for (const Case& c : cases) {
        PivSlotOperation op;
        op.operation = Varnock::kPivGenerateKey;
        op.algorithm = c.algorithm;
        op.slot = c.slot;
        ASSERT_EQ(card->ApplyPivSlotOperation(op), 0) << int{c.algorithm};
        const Testkit::SimPivKey& held = Sim().pivKeys[c.reference];
        ASSERT_TRUE(held.generated);
        // The public half comes back in the operation itself: n and the exponent for RSA, x and y
        // for a curve.
        if (c.algorithm == Varnock::kPivRsa1024) {
            EXPECT_EQ(op.parts[Varnock::kPartN], held.parts.at("n"));
            EXPECT_EQ(op.publicExponent, 65537);
        } else {
            const size_t field = c.algorithm == Varnock::kPivEccP256 ? 32 : 48;
            // Coordinates come back at full field width, leading zeros included, so they are
            // stripped before comparing with the token's.
            EXPECT_EQ(op.parts[Varnock::kPartEccX].size(), field);
            EXPECT_EQ(Stripped(op.parts[Varnock::kPartEccX]), held.parts.at("x"));
            EXPECT_EQ(Stripped(op.parts[Varnock::kPartEccY]), held.parts.at("y"));
        }
    }
    Bytes chuid;
    EXPECT_FALSE(token->DataObject(0x5FC102, chuid)) << "generation leaves the CHUID";
}

TEST_F(PivCommandsTest, CertificatesRewriteContainerAndChuid) {
    UseToken(114);
    EXPECT_EQ(card->HasPivData(true), 0);
    // Drops the commands of the HasPivData call, so the list below holds the operation's alone.
    token->ClearTrace();
    PivSlotOperation op;
    op.operation = Varnock::kPivStoreCertificate;
    op.slot = 1;
    // Stored as given inside the certificate object, so five bytes do.
    op.certificate = {0x30, 0x03, 0x02, 0x01, 0x05};
    ASSERT_EQ(card->ApplyPivSlotOperation(op), 0);
    EXPECT_EQ(Sent(), (Headers{"DB 3F FF", "DB 3F FF", "DB 3F FF"}));

    Bytes object, container, chuid;
    ASSERT_TRUE(token->DataObject(0x5FC10B, object));
    EXPECT_EQ(object, Varnock::EncodeCertificateObject(op.certificate, 0));
    ASSERT_TRUE(token->DataObject(0x5FC107, container));
    // The fixed part comes from the deployment settings, so the expected container follows them
    // rather than a literal.
    Platform::SecureBytes fixed;
    ASSERT_EQ(Platform::DeploymentSettings::Get().GetBytes("token", "piv_capability_fixed", 16, fixed), 0);
    EXPECT_EQ(container, Varnock::EncodeCapabilityContainer(fixed.data(), token->AppletId()));
    ASSERT_TRUE(token->DataObject(0x5FC102, chuid));
    EXPECT_EQ(card->HasPivData(false), 0) << "the CHUID written here is not PIV data";
    EXPECT_EQ(card->HasPivData(true), 1) << "the certificate is";

    // Every change brings a new GUID.
    const Bytes firstChuid = chuid;
    op.operation = Varnock::kPivClearSlot;
    token->ClearTrace();
    ASSERT_EQ(card->ApplyPivSlotOperation(op), 0);
    // The key deletion is the second command, with object writes around it, which is why index 1
    // is used below. It goes to 9D, the reference of slot 1.
    EXPECT_EQ(Sent(), (Headers{"DB 3F FF", "24 06 9D", "DB 3F FF", "DB 3F FF"}));
    // Five bytes are the four header bytes and the length, so no data field follows.
    EXPECT_EQ(token->Trace()[1].command.size(), 5u) << "no data from 112";
    ASSERT_TRUE(token->DataObject(0x5FC102, chuid));
    EXPECT_NE(chuid, firstChuid);
    EXPECT_EQ(card->HasPivData(true), 0);

    UseToken(111);
    op.slot = 2;
    ASSERT_EQ(card->ApplyPivSlotOperation(op), 0);
    EXPECT_EQ(Sent()[1], "24 06 9C");
    // 420 bytes of FF travel in two chained commands.
    size_t deleteBytes = 0;
    for (const auto& entry : token->Trace()) {
        // Counts the data alone: each command has four header bytes and a length byte in front.
        // The total equals the size of a whole legacy RSA import block.
        if (entry.command.size() > 5 && entry.command[1] == 0x24) deleteBytes += entry.command.size() - 5;
    }
    EXPECT_EQ(deleteBytes, 420u);
}

TEST_F(PivCommandsTest, CardManagementKey) {
    UseToken(114);
    EXPECT_EQ(card->AuthenticateManagementKey(), 0);
    EXPECT_TRUE(Sim().managementAuthenticated);
    // Authentication takes two commands for key 9B, and the flag above is read on the token's
    // side, so it shows that the token accepted them.
    EXPECT_EQ(Sent(), (Headers{"87 03 9B", "87 03 9B"}));

    UseToken(114);
    // Replaces the key on the token's side alone, so the card code still uses its own and the
    // exchange is refused.
    Sim().managementKey.assign(24, 0x42);
    EXPECT_EQ(card->AuthenticateManagementKey(), 3) << "another key on the token";
    EXPECT_FALSE(Sim().managementAuthenticated);
}

}  // namespace
}  // namespace TokenTests
