// The server login round and the vault key records against the simulated
// token, with the server's side computed here from the simulator's key model
// (blobs under the deployment's set-up key, the login transform as AES-256
// under the imported login key).
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "tests/token/feature_fixture.h"
#include "platform/settings.h"
#include "token/card/tlv.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Varnock::TokenId;
using Varnock::VaultKeyRecord;

// The key and vector are read from the deployment's settings when the test runs, so the server's
// side computed here follows whatever set-up key is configured.
Bytes Setting(const char* key) {
    Platform::SecureBytes value;
    Platform::DeploymentSettings::Get().GetBytes("token", key, value);
    return Bytes(value.begin(), value.end());
}

// The input must be a whole number of 16-byte blocks, and the output is then just as long. An
// empty vector is passed as null, which suits ECB.
Bytes Cipher(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size());
    int n = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0);
    // With padding on, encryption would add a block and decryption would hold the last one back
    // for a final call. With it off, the single update below delivers everything.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The login transform: 32 bytes are two AES blocks, each encrypted on its own.
Bytes Ecb(const Bytes& key, const Bytes& in) {
    return Cipher(EVP_aes_256_ecb(), true, key, {}, in);
}

Bytes Random(size_t n) {
    Bytes out(n);
    RAND_bytes(out.data(), static_cast<int>(n));
    return out;
}

// A blob as the deployment's tokens make it: the identifier, then 16 random
// bytes and the key under the set-up key.
Bytes MakeBlob(const TokenId& id, const Bytes& key) {
    // The vector is fixed, so equal plaintext would give equal ciphertext; a random first block
    // makes two blobs of one key differ. The result is 53 bytes, five of identifier and 48 sealed.
    Bytes plain = Random(16);
    plain.insert(plain.end(), key.begin(), key.end());
    Bytes blob(id.bytes.begin(), id.bytes.end());
    const Bytes sealed = Cipher(EVP_aes_256_cbc(), true, Setting("channel_setup_key"), Setting("channel_setup_iv"), plain);
    blob.insert(blob.end(), sealed.begin(), sealed.end());
    return blob;
}

// Takes the 48 sealed bytes without an identifier. A caller with a whole blob has to strip its
// first five bytes, as RegistrationData does.
Bytes OpenWrapped(const Bytes& wrapped) {
    const Bytes plain = Cipher(EVP_aes_256_cbc(), false, Setting("channel_setup_key"), Setting("channel_setup_iv"), wrapped);
    return Bytes(plain.begin() + 16, plain.end());
}

// Gives the value of a tag inside an outer element, or an empty vector if either is missing. The
// tests check the size first, so an absent element fails there and not in a later comparison.
Bytes Value(const Bytes& message, uint32_t outer, uint32_t tag) {
    Varnock::TlvReader reader(message, true);
    Bytes out;
    if (reader.Find(outer) && reader.Enter() && reader.Find(tag)) reader.GetBytes(out);
    return out;
}

class LoginCommandsTest : public FeatureFixture {};

TEST_F(LoginCommandsTest, ChallengeAnswerAndProofRound) {
    // Both sides derive two session keys from the login key: the first from the server's x, the
    // second from the token's random. The token proves itself with y under the first key, and the
    // server with the client's random under the second.
    UseToken(114);
    // The server's side: the token's login key, as registration gave it.
    const Bytes loginKey = Random(32), x = Random(32), y = Random(32);
    Varnock::TlvBuffer challenge(160);
    challenge.AppendBytes(0x01, MakeBlob(token->AppletId(), loginKey));
    challenge.AppendBytes(0x02, x);
    challenge.AppendBytes(0x03, y);
    challenge.Enclose(0x61);
    Bytes message = challenge.Release();

    // The buffer carries the round from one step to the next: the first step leaves both session
    // keys and the answered state in it, and the proof is judged against these.
    Varnock::LoginKeyBuffer buffer;
    // The message is input and output: the challenge goes in and the answer, an element 62,
    // replaces it.
    ASSERT_EQ(card->ServerLoginStep(buffer, message, true), 0);
    EXPECT_EQ(buffer.state, Varnock::kLoginAnswered);
    const Bytes clientRandom = Value(message, 0x62, 0x04);
    const Bytes tokenRandom = Value(message, 0x62, 0x05);
    const Bytes wrapped = Value(message, 0x62, 0x06);
    ASSERT_EQ(clientRandom.size(), 32u);
    ASSERT_EQ(tokenRandom.size(), 32u);
    ASSERT_EQ(wrapped.size(), 48u);

    const Bytes firstKey = Ecb(loginKey, x);
    EXPECT_EQ(OpenWrapped(wrapped), Ecb(firstKey, y)) << "the token wrapped V for the server";
    const Bytes secondKey = Ecb(loginKey, tokenRandom);
    EXPECT_EQ(Bytes(buffer.firstSessionKey.begin(), buffer.firstSessionKey.end()), firstKey);
    EXPECT_EQ(Bytes(buffer.secondSessionKey.begin(), buffer.secondSessionKey.end()), secondKey);

    Varnock::TlvBuffer proof(40);
    proof.AppendBytes(0x07, Ecb(secondKey, clientRandom));
    proof.Enclose(0x63);
    Bytes proofMessage = proof.Release();
    Bytes wrong = proofMessage;
    // One flipped bit in the last byte gives 14. The right proof is still accepted afterwards, so
    // a wrong one does not use up the round.
    wrong.back() ^= 1;
    EXPECT_EQ(card->ServerLoginStep(buffer, wrong, false), 14) << "a wrong proof";
    // An accepted proof is emptied by the step, so a copy is needed to send it a second time.
    Bytes again = proofMessage;
    // 13 marks the finished login. It also ends the round, and the same bytes then give 14.
    EXPECT_EQ(card->ServerLoginStep(buffer, proofMessage, false), 13);
    EXPECT_TRUE(proofMessage.empty());
    EXPECT_EQ(card->ServerLoginStep(buffer, again, false), 14) << "the proof once only";
}

TEST_F(LoginCommandsTest, MalformedChallengesCostNoCommand) {
    UseToken(114);
    struct Case {
        const char* name;
        Bytes message;
    };
    Bytes tooLong(257, 0);
    // The right outer tag is set so that this message is not refused merely for starting with
    // another one.
    tooLong[0] = 0x61;
    const Case cases[] = {
        {"257 bytes", tooLong},
        {"empty", {}},
        {"blob of 52 bytes", [] {
             Varnock::TlvBuffer b(80);
             b.AppendBytes(0x01, Bytes(52, 1));
             b.Enclose(0x61);
             return b.Release();
         }()},
    };
    for (const Case& c : cases) {
        Varnock::LoginKeyBuffer buffer;
        // The step may change its message, so it works on a copy of the constant case.
        Bytes message = c.message;
        token->ClearTrace();
        EXPECT_EQ(card->ServerLoginStep(buffer, message, true), 14) << c.name;
        EXPECT_TRUE(token->TraceHeaders().empty()) << c.name;
    }
}

TEST_F(LoginCommandsTest, RegistrationData) {
    UseToken(114);
    // Blob B is the wrapped form of this key, so the token must hold it before the data is
    // requested.
    token->SetNamedKey(Id(0, 8), Bytes(32, 0x08));
    Bytes data;
    ASSERT_EQ(card->GetVaultRegistrationData(data), 0);
    const Bytes a = Value(data, 0x64, 0x08), b = Value(data, 0x64, 0x09), w = Value(data, 0x64, 0x0A);
    ASSERT_EQ(a.size(), 53u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 5), Bytes(token->AppletId().bytes.begin(), token->AppletId().bytes.end()));
    Bytes own;
    ASSERT_TRUE(token->NamedKey(token->AppletId(), own));
    // Blob A must contain the token's own key, the one the server later uses as the login key in
    // the challenge round.
    EXPECT_EQ(OpenWrapped(Bytes(a.begin() + 5, a.end())), own);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0, 0, 0, 0, 8}));
    ASSERT_EQ(w.size(), 48u);
    // These 32 bytes are the five of the identifier and the first 27 of ciphertext. They are
    // wrapped as if they were a key, which is why OpenWrapped fits here too.
    EXPECT_EQ(OpenWrapped(w), Bytes(a.begin(), a.begin() + 32)) << "the first 32 bytes of blob A, wrapped";
}

class VaultKeyRecordCardTest : public FeatureFixture {
protected:
    std::vector<TokenId> groups = {Id(0, 0x41), Id(0, 0x42), Id(0, 0x43)};
    // The fill byte equals the last byte of the group's identifier: group 0 has serial 0x41 and a
    // key of 0x41 bytes. Owner and reader get the same key from the same index.
    Bytes GroupKey(size_t i) { return Bytes(32, static_cast<uint8_t>(0x41 + i)); }
};

TEST_F(VaultKeyRecordCardTest, CreatesARecordThatItsReadersOpen) {
    const TokenId master = Id(0x81, 1);
    const Bytes masterKey = Random(32);
    UseToken(114, 0x12, 7);
    for (size_t i = 0; i < groups.size(); ++i) token->SetNamedKey(groups[i], GroupKey(i));
    // The owner never receives the Master's key itself, just a blob of it in the management
    // information. That object must be stored before the record is created, since blob 83 of the
    // record is taken from it.
    Varnock::ManagementInfo info;
    const Bytes blob83 = MakeBlob(master, masterKey);
    std::copy(blob83.begin(), blob83.end(), info.blob83.begin());
    token->SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));

    VaultKeyRecord record;
    ASSERT_EQ(card->CreateVaultKeyRecord(record, &groups, true), 0);
    EXPECT_EQ(Varnock::VaultKeyRecordMagic(record), Varnock::kVaultKeyRecordMagic);
    EXPECT_EQ(Varnock::RecordBlobId(record, Varnock::kRecordOwnerBlob), Id(0x12, 7));
    EXPECT_EQ(Varnock::RecordBlobId(record, Varnock::RecordGroupBlob(2)), groups[2]);
    // Three groups fill slots 0 to 2. An unused slot has the null identifier, and so has blob 82,
    // for which the information held nothing.
    EXPECT_TRUE(Varnock::IsNullTokenId(Varnock::RecordBlobId(record, Varnock::RecordGroupBlob(3))));
    EXPECT_EQ(Varnock::RecordBlobId(record, Varnock::kRecordBlob83), master);
    EXPECT_TRUE(Varnock::IsNullTokenId(Varnock::RecordBlobId(record, Varnock::kRecordBlob82)));
    EXPECT_EQ(card->OpenVaultKeyRecord(record), 0) << "the owner";

    // One record is opened by several tokens. A reader succeeds if it holds the key of one blob in
    // the record, whichever slot that is in; with none of them the result is 6.
    struct Reader {
        const char* name;
        uint8_t kind;
        uint32_t serial;
        int heldGroup;  // -1: none
        int result;
    };
    const Reader readers[] = {
        {"a member of the third group only", 0x12, 8, 2, 0},
        {"a token of no group", 0x12, 9, -1, 6},
        {"the owner's Master, through blob 83", 0x81, 1, -1, 0},
    };
    for (const Reader& r : readers) {
        UseToken(114, r.kind, r.serial);
        // The test for -1 comes first, because the cast to size_t would turn it into an enormous
        // index.
        if (r.heldGroup >= 0) token->SetNamedKey(groups[static_cast<size_t>(r.heldGroup)], GroupKey(static_cast<size_t>(r.heldGroup)));
        if (r.kind == 0x81) token->SetNamedKey(master, masterKey);
        EXPECT_EQ(card->OpenVaultKeyRecord(record), r.result) << r.name;
    }

    VaultKeyRecord foreign = record;
    // The current token is the Master that has just opened the record, so the changed first byte
    // alone explains the refusal.
    foreign[0] ^= 1;
    token->ClearTrace();
    EXPECT_EQ(card->OpenVaultKeyRecord(foreign), 6);
    EXPECT_TRUE(token->TraceHeaders().empty()) << "a wrong magic costs no command";
}

TEST_F(VaultKeyRecordCardTest, GroupLimitsAndRewrap) {
    UseToken(114);
    std::vector<TokenId> many;
    // The token holds all 33 keys, so the refusal of the full list comes from the limit of 32 and
    // not from a missing key.
    for (uint32_t i = 0; i < 33; ++i) {
        many.push_back(Id(0, 0x100 + i));
        token->SetNamedKey(many.back(), Bytes(32, static_cast<uint8_t>(i)));
    }
    VaultKeyRecord record;
    std::vector<TokenId> thirtyTwo(many.begin(), many.begin() + 32);
    ASSERT_EQ(card->CreateVaultKeyRecord(record, &thirtyTwo, false), 0);
    // Group blobs start at offset 195 and take 53 bytes each: 195 + 31 * 53 = 1838 is the last
    // slot.
    EXPECT_EQ(Varnock::RecordBlobId(record, 1838), many[31]);
    EXPECT_EQ(card->CreateVaultKeyRecord(record, &many, false), 8);
    // A group within the limit whose key the token lacks gives 6, unlike the 8 for too many.
    const std::vector<TokenId> unknown = {Id(0, 0x7777)};
    EXPECT_EQ(card->CreateVaultKeyRecord(record, &unknown, false), 6);

    // A null list makes a record without groups. It replaces whatever the calls before left in
    // record, so the rewrapping starts from a known state.
    ASSERT_EQ(card->CreateVaultKeyRecord(record, nullptr, false), 0);
    VaultKeyRecord rewrapped;
    const std::vector<TokenId> two(many.begin(), many.begin() + 2);
    ASSERT_EQ(card->RewrapVaultKeyRecord(record, rewrapped, &two), 0);
    // The 32 bytes behind the four-byte magic must not change. Rewrapping alters who can open the
    // record, while anything under its key stays readable.
    EXPECT_TRUE(std::equal(record.begin() + 4, record.begin() + 36, rewrapped.begin() + 4)) << "the vault key stays";
    EXPECT_EQ(Varnock::RecordBlobId(rewrapped, Varnock::RecordGroupBlob(1)), many[1]);
}

}  // namespace
}  // namespace TokenTests
