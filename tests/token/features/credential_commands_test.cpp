// Credential commands across applet versions: references, retries and
// blocking, the security state, the Server Token login and the offline-use
// counter.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/token/feature_fixture.h"
#include "platform/settings.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Headers = std::vector<std::string>;

class CredentialCommandsTest : public FeatureFixture {};

// Copies the setting out of its SecureBytes holder into a plain vector, the type that the
// simulator and the comparisons here take.
Bytes Setting(const char* key) {
    Platform::SecureBytes value;
    Platform::DeploymentSettings::Get().GetBytes("token", key, value);
    return Bytes(value.begin(), value.end());
}

// Runs AES-256 through OpenSSL and not through the library under test, so the sealed counter is
// checked by a second implementation. The key must be 32 bytes and the input whole 16-byte blocks,
// since EVP_CipherFinal_ex is not called and would have nothing left to deliver.
Bytes AesEcb(bool encrypt, const Bytes& key, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size());
    int n = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
    // With padding on, decryption would hold back the last block until a final call, and a 32-byte
    // input would give only 16 bytes here.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

TEST_F(CredentialCommandsTest, AnswersGoToTheVersionsReferences) {
    struct Case {
        int version;
        const char* onlyThird;
        Headers all;
    };
    // The references move from 82-84 to A2-A4 at version 112, so 111 and 112 are the rows on
    // either side of the change.
    const Case cases[] = {
        {111, "20 00 84", {"20 00 82", "20 00 83", "20 00 84"}},
        {112, "20 00 A4", {"20 00 A2", "20 00 A3", "20 00 A4"}},
        {113, "20 00 A4", {"20 00 A2", "20 00 A3", "20 00 A4"}},
        {114, "20 00 A4", {"20 00 A2", "20 00 A3", "20 00 A4"}},
        {119, "20 00 A4", {"20 00 A2", "20 00 A3", "20 00 A4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        UseToken(c.version);
        const uint8_t first = c.version >= 112 ? 0xA2 : 0x82;
        // Stores "a1", "a2" and "a3" padded with FF to eight bytes. The card layer must pad the
        // same way for the plain strings below to match.
        for (uint8_t i = 0; i < 3; ++i)
            token->SetReference(first + i,
                                {'a', static_cast<uint8_t>('1' + i), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        // An empty answer is skipped and not sent as a blank value, which would cost a try on its
        // reference.
        EXPECT_EQ(card->VerifySecurityAnswers("", "", "a3"), 0);
        EXPECT_EQ(Sent(), Headers{c.onlyThird});
        // The trace keeps growing until it is cleared, so each check of Sent() needs a fresh one.
        token->ClearTrace();
        EXPECT_EQ(card->VerifySecurityAnswers("a1", "a2", "a3"), 0);
        EXPECT_EQ(Sent(), c.all);
        token->ClearTrace();
        EXPECT_EQ(card->VerifySecurityAnswers("a1", "wrong", "a3"), 10) << "the first failure ends the call";
        // The two commands are the right first answer and the wrong second one; a third would mean
        // that a3 was still tried.
        EXPECT_EQ(Sent().size(), 2u);
        token->ClearTrace();
        // With no answers the call succeeds without a command, so a result of 0 alone does not
        // prove that anything was verified.
        EXPECT_EQ(card->VerifySecurityAnswers("", "", ""), 0);
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(CredentialCommandsTest, PinRetriesAndBlocking) {
    UseToken(114);
    token->SetReference(0x80, {'1', '2', '3', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(card->VerifyPin("123"), 0) << "a three-byte PIN travels padded with FF";
    EXPECT_TRUE(card->QueryReference(0x80));

    // One row is one PIN attempt. The rows share a token and build on each other: three wrong PINs
    // use up the tries, and then the right PIN gets 4 instead of 0 because the reference is
    // blocked.
    struct Step {
        const char* pin;
        int result;
        int retries;
        bool usable;
    };
    const Step steps[] = {
        {"999", 10, 2, true}, {"998", 10, 1, true}, {"997", 10, 0, false}, {"123", 4, 0, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(card->VerifyPin(s.pin), s.result) << s.pin;
        EXPECT_EQ(card->retries, s.retries) << s.pin;
        // The query tells whether the reference can still be tried, not whether it is verified: it
        // is true after the failed "999". It must not use up a try either, or "998" would not find
        // exactly one left.
        EXPECT_EQ(card->QueryReference(0x80), s.usable) << s.pin;
    }
}

TEST_F(CredentialCommandsTest, SecurityStateByVersion) {
    struct Case {
        int version;
        Headers sent;
    };
    // Before 114 the state is gathered with one VERIFY command per reference, five in all; 114
    // gets it from the single command ED FF 00.
    const Case cases[] = {
        {111, {"20 00 80", "20 00 82", "20 00 83", "20 00 84", "20 00 85"}},
        {113, {"20 00 80", "20 00 A2", "20 00 A3", "20 00 A4", "20 00 A5"}},
        {114, {"ED FF 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        UseToken(c.version);
        const uint8_t answer2 = c.version >= 112 ? 0xA3 : 0x83;
        const uint8_t offline = c.version >= 112 ? 0xA5 : 0x85;
        // Each reference holds its own number eight times over, so a value sent to the wrong
        // reference cannot match.
        for (uint8_t r : {uint8_t{0x80}, answer2, offline}) token->SetReference(r, Bytes(8, r));
        ASSERT_EQ(card->VerifyReference(0x80, std::string(8, '\x80')), 0);
        ASSERT_EQ(card->VerifyReference(answer2, std::string(8, static_cast<char>(answer2))), 0);
        token->ClearTrace();
        // Reference 80 gives bit 0x01 and the second answer bit 0x04, together 0x05. At 114 the
        // state also has bit 0x80 set, which makes 0x85; the check after the reset masks that bit
        // out with 0x7F. This 0x85 has nothing to do with the offline reference 85 of older
        // versions.
        const uint8_t expected = c.version >= 114 ? 0x85 : 0x05;
        EXPECT_EQ(card->ReadSecurityState(), expected);
        EXPECT_EQ(Sent(), c.sent);

        ASSERT_EQ(card->VerifyReference(offline, std::string(8, static_cast<char>(offline))), 0);
        EXPECT_EQ(card->ReadSecurityState() & 0x10, 0x10);

        card->ResetSecurityState();
        EXPECT_EQ(card->ReadSecurityState() & 0x7F, 0) << "nothing verified after the reset";
    }
    // The service outlives the tokens of the loop, so this count is the sum over the three rows.
    EXPECT_EQ(service->Reconnects(), 1) << "only the version without ED 00 00 resets the card";
}

TEST_F(CredentialCommandsTest, OddRepliesFallBackOrFail) {
    UseToken(114);
    token->SetReference(0x80, Bytes(8, 0x80));
    ASSERT_EQ(card->VerifyReference(0x80, std::string(8, '\x80')), 0);
    OverrideReply(0xED, 0xFF, 0x00, {0x81, 0x00, 0x90, 0x00});
    token->ClearTrace();
    // Only reference 80 was verified, hence 0x01. The missing 0x80 bit shows that the value was
    // not taken from the first byte of the odd reply.
    EXPECT_EQ(card->ReadSecurityState(), 0x01) << "a two-byte state: asked reference by reference";
    // ED FF 00 is absent because the hook answers it before it reaches the token, and only the
    // token keeps a trace.
    EXPECT_EQ(Sent(), (Headers{"20 00 80", "20 00 A2", "20 00 A3", "20 00 A4", "20 00 A5"}));

    UseToken(114);
    // The lengths are consistent: 0x12 is 18, the two bytes 81 10 plus 16 of challenge. The
    // refusal can therefore only come from the size of the challenge, not from broken encoding.
    Bytes sixteen = {0x7C, 0x12, 0x81, 0x10};
    sixteen.resize(sixteen.size() + 16, 0x11);
    sixteen.insert(sixteen.end(), {0x90, 0x00});
    OverrideReply(0x87, 0x03, 0x9B, sixteen);
    EXPECT_EQ(card->AuthenticateManagementKey(), 5) << "a 16-byte challenge";
    EXPECT_TRUE(Sent().empty()) << "and no second command";
}

TEST_F(CredentialCommandsTest, ServerTokenLogin) {
    UseToken(114, 0x12);
    // An ordinary token is turned away with 9 before any command, so no PIN try is spent on it.
    EXPECT_EQ(card->LoginServerToken(), 9);
    EXPECT_TRUE(Sent().empty());

    // Here 0x80 is the token's kind; in the next line it is the PIN reference. The two numbers are
    // unrelated.
    UseToken(114, 0x80);
    token->SetReference(0x80, Setting("server_token_pin"));
    EXPECT_EQ(card->LoginServerToken(), 0);
    EXPECT_TRUE(token->ReferenceVerified(0x80));
}

TEST_F(CredentialCommandsTest, OfflineReferenceAndCounter) {
    for (int version : {113, 114}) {
        SCOPED_TRACE(version);
        UseToken(version);
        token->SetReference(version >= 112 ? 0xA5 : 0x85, Setting("offline_reference"));
        EXPECT_EQ(card->VerifyOfflineReference(), 0);

        EXPECT_EQ(card->ReadOfflineUseCount(), -1) << "absent";
        // Below 114 the old object is read first; tokens ship with it empty.
        if (version < 114) token->SetDataObject(0x5FC109, {});
        // For 113 this reads an object that exists but has no content; for 114 the object is still
        // absent. Neither may come back as a count of 0.
        EXPECT_EQ(card->ReadOfflineUseCount(), -1) << "empty";
        ASSERT_EQ(card->WriteOfflineUseCount(5), 0);
        EXPECT_EQ(card->ReadOfflineUseCount(), 5);
        Bytes sealed;
        ASSERT_TRUE(token->DataObject(0x5FC109, sealed));
        ASSERT_EQ(sealed.size(), 32u);
        const Bytes plain = AesEcb(false, Setting("offline_counter_key"), sealed);
        // The plaintext starts with the count as four little-endian bytes, 5 0 0 0, then the
        // token's identifier: kind 0x12 and serial 7 as four big-endian bytes. The identifier ties
        // the counter to one token.
        EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 9), (Bytes{5, 0, 0, 0, 0x12, 0, 0, 0, 7}));
    }

    // A counter copied to another token is not trusted there.
    Bytes copied;
    // Takes the counter left by the loop's last round, written for serial 7; the token that
    // follows has serial 8.
    ASSERT_TRUE(token->DataObject(0x5FC109, copied));
    UseToken(114, 0x12, 8);
    token->SetDataObject(0x5FC109, copied);
    EXPECT_EQ(card->ReadOfflineUseCount(), -1);

    // Below 114 the old object is read first: a malformed one is not overwritten.
    UseToken(113);
    // 31 bytes cannot be a sealed counter, which is 32 bytes long.
    token->SetDataObject(0x5FC109, Bytes(31, 1));
    EXPECT_EQ(card->WriteOfflineUseCount(1), 9);
    // The token refuses the write without the card-management key.
    UseToken(114);
    // Changes the key on the simulator only, so the one the card layer uses no longer fits.
    Sim().managementKey.assign(24, 0x33);
    EXPECT_EQ(card->WriteOfflineUseCount(1), 3);
    // The failed write must leave no object behind; `copied` serves only as the output argument.
    EXPECT_FALSE(token->DataObject(0x5FC109, copied));
}

}  // namespace
}  // namespace TokenTests
