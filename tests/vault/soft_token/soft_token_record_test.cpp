// The soft-token record's login computations against the server's side in
// testkit (written on another cipher library).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings.h"
#include "testkit/hex.h"
#include "testkit/soft_token_authority.h"
#include "testkit/test_deployment.h"
#include "token/features/crypto.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {
namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;

const TokenId kId{{0xF1, 0x00, 0x00, 0x00, 0x2A}};

// The left operand is taken by value, so neither argument changes and a constant such as `half`
// can be reused in several messages.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Plays both sides of a login in memory: `record_` is the client's record and `server_` the
// account it logs in to. They share one secret, because SetUp opens the blob that Create made into
// `server_.secret`.
class SoftTokenRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        Bytes blob;
        ASSERT_TRUE(record_.Create(kId, 7, "vault.example", "ann", "first phrase", blob, 443, "Laptop"));
        uint32_t counter = 0;
        // The opened counter is only compared, not copied into `server_`, which is why the two
        // sides count differently: after one login the record stands at 8 and the server at 1.
        ASSERT_TRUE(Testkit::OpenSoftTokenRequest(blob, server_.secret, counter));
        EXPECT_EQ(counter, 7u);
    }

    // One whole login; false when either side refuses.
    bool Login(SoftTokenAssociation& record, uint8_t* block = nullptr) {
        // The buffer is worked on in place: it holds the challenge here and the client's answer
        // once AnswerChallenge succeeds, and that answer is what the server is then given.
        Bytes message = Testkit::MakeSoftTokenChallenge(server_);
        uint8_t original[16] = {};
        // Copied before the answer, because the block to send is read from the same array
        // afterwards. The server must get back these original bytes.
        if (block != nullptr) std::copy(block, block + 16, original);
        if (!record.AnswerChallenge(message, block)) return false;
        Bytes proof;
        Testkit::SoftTokenLoginKeys keys;
        const Bytes sent_block = block != nullptr ? Bytes(block, block + 16) : Bytes();
        if (!Testkit::ProveSoftTokenLogin(server_, message, sent_block, proof, keys)) return false;
        uint8_t key[32];
        uint8_t next[32];
        if (!record.CheckServerProof(proof, key, next)) return false;
        EXPECT_TRUE(proof.empty());
        // Client send key = server receive key; client receive key = SHA-256(N || A').
        EXPECT_EQ(Bytes(key, key + 32), Bytes(keys.receive.begin(), keys.receive.end()));
        // The order matters for the hash: the next secret fills bytes 0 to 31 and the send key
        // bytes 32 to 63.
        uint8_t both[64];
        std::copy(next, next + 32, both);
        std::copy(key, key + 32, both + 32);
        uint8_t receive[32];
        Sha256(both, 64, receive);
        EXPECT_EQ(Bytes(receive, receive + 32), Bytes(keys.send.begin(), keys.send.end()));
        if (block != nullptr) {
            EXPECT_EQ(keys.block, Bytes(original, original + 16));
        }
        return true;
    }

    // Goes through the file image of `record_`, so a test that wants another record's state must
    // assign it to `record_` first. The pass phrase is not judged here; a wrong one shows only
    // when a login fails.
    SoftTokenAssociation Reread(std::string_view pass_phrase) {
        SoftTokenAssociation read;
        EXPECT_TRUE(read.FromFile(record_.ToFile()));
        read.SetPassPhrase(pass_phrase);
        return read;
    }

    SoftTokenAssociation record_;
    Testkit::SoftTokenAccount server_;
};

TEST_F(SoftTokenRecord, LoginsMoveToTheNextSecretAndCount) {
    uint8_t block[16] = {0x02, 0xF1, 0x00, 0x00, 0x00, 0x2A};
    ASSERT_TRUE(Login(record_, block));
    EXPECT_EQ(record_.login_counter, 8u);
    EXPECT_EQ(server_.counter, 1u);  // the server counts from what it was told

    // The file now holds the next secret: a fresh read with the pass phrase logs in again.
    SoftTokenAssociation read = Reread("first phrase");
    ASSERT_TRUE(Login(read));
    EXPECT_EQ(read.login_counter, 9u);
    // The old record still holds the previous secret, which the server has left behind.
    EXPECT_FALSE(Login(record_));
}

TEST_F(SoftTokenRecord, WrongPassPhraseIsRefusedByTheServer) {
    SoftTokenAssociation read = Reread("wrong phrase");
    EXPECT_FALSE(Login(read));
    EXPECT_EQ(read.login_counter, 7u);
}

TEST_F(SoftTokenRecord, ProofIsCheckedOnceAgainstTheLastAnswer) {
    // Well formed, so only the missing answer can refuse it: 0x22 is 34, the two header bytes 07
    // 20 plus 32 bytes of proof.
    Bytes proof = Hex("63 22 07 20") + Bytes(32, 0);
    EXPECT_FALSE(record_.CheckServerProof(proof)) << "no answer yet";

    Bytes message = Testkit::MakeSoftTokenChallenge(server_);
    ASSERT_TRUE(record_.AnswerChallenge(message));
    Bytes forged = Hex("6322 0720") + Bytes(32, 0x5A);
    EXPECT_FALSE(record_.CheckServerProof(forged));
    Bytes real;
    Testkit::SoftTokenLoginKeys keys;
    // The server still accepts the answer and gives a genuine proof, so the refusal below comes
    // from the record having dropped its state after the forged one.
    ASSERT_TRUE(Testkit::ProveSoftTokenLogin(server_, message, {}, real, keys));
    EXPECT_FALSE(record_.CheckServerProof(real)) << "a failed check ends the answer";
    EXPECT_EQ(record_.login_counter, 7u);
}

TEST_F(SoftTokenRecord, StateAfterProofIsWhatTheProofLeaves) {
    Bytes message = Testkit::MakeSoftTokenChallenge(server_);
    SoftTokenAssociation predicted;
    EXPECT_FALSE(record_.StateAfterProof(predicted));
    ASSERT_TRUE(record_.AnswerChallenge(message));
    ASSERT_TRUE(record_.StateAfterProof(predicted));
    Bytes proof;
    Testkit::SoftTokenLoginKeys keys;
    ASSERT_TRUE(Testkit::ProveSoftTokenLogin(server_, message, {}, proof, keys));
    ASSERT_TRUE(record_.CheckServerProof(proof));
    // Comparing file images covers the secret and the counter together: a prediction written to
    // disk before the proof arrives must equal what the login would store.
    EXPECT_EQ(predicted.ToFile(), record_.ToFile());
}

TEST_F(SoftTokenRecord, PassPhraseChangesOnlyAfterAConfirmedSecret) {
    SoftTokenAssociation read = Reread("first phrase");
    EXPECT_FALSE(read.ChangePassPhrase("second phrase")) << "a read secret is not confirmed yet";
    ASSERT_TRUE(Login(read));
    ASSERT_TRUE(read.ChangePassPhrase("second phrase"));

    // Reread serialises `record_`, so the changed record has to be put there. The failed login
    // with the old phrase must leave the server's secret alone, or the second login would fail
    // too.
    record_ = read;
    SoftTokenAssociation old_phrase = Reread("first phrase");
    EXPECT_FALSE(Login(old_phrase));
    SoftTokenAssociation new_phrase = Reread("second phrase");
    EXPECT_TRUE(Login(new_phrase));
}

TEST_F(SoftTokenRecord, MalformedChallengesLeaveTheMessage) {
    // Lengths in the cases add up, so each one has just the fault it is named for. In the short
    // one 0x43 is 67: 2 + 31 for element 02 and 2 + 32 for element 03.
    const Bytes half = Bytes(32, 0xAB);
    const Bytes c31(31, 1);
    struct Case {
        const char* name;
        Bytes message;
    } const cases[] = {
        {"empty", {}},
        {"over 256 bytes", Hex("61 82 01 01") + Bytes(257, 0)},
        {"no 61", Hex("62 44 02 20") + half + Hex("03 20") + half},
        {"short next secret", Hex("61 43 02 1F") + c31 + Hex("03 20") + half},
        {"no challenge", Hex("61 22 02 20") + half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes message = c.message;
        EXPECT_FALSE(record_.AnswerChallenge(message));
        EXPECT_EQ(message, c.message);
    }
    SoftTokenAssociation not_loaded;
    // A valid challenge, so the refusal can only come from the record that was never created or
    // read.
    Bytes message = Testkit::MakeSoftTokenChallenge(server_);
    EXPECT_FALSE(not_loaded.AnswerChallenge(message));
}

TEST(SoftTokenSecret, NeedsTheServerKeySetting) {
    Platform::DeploymentSettings::Replace(Platform::DeploymentSettings());
    SoftTokenAssociation record;
    Bytes blob;
    EXPECT_FALSE(record.Create(kId, 0, "h", "a", "p", blob, 443, ""));
    EXPECT_EQ(record.loaded, 0);
    // The settings are shared by the whole process, so the test deployment is put back for tests
    // that run later.
    ASSERT_EQ(Testkit::UseTestDeployment(), 0);
}

}  // namespace
}  // namespace Varnock
