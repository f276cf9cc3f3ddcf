// Soft tokens end to end against the vault test server: creation, logins
// that move the secret on, the pass-phrase change, and what a failure leaves
// on disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/vault/client_fixture.h"
#include "tests/vault/vault_client_access.h"
#include "tests/vault/file_size_limit.h"
#include "testkit/hex.h"
#include "testkit/login_service.h"
#include "token/card/tlv.h"

namespace Varnock {
namespace {

using Testkit::LoginService;
using Testkit::VaultTestServer;
using Bytes = std::vector<uint8_t>;

const TokenId kSoft{{0xF1, 0x00, 0x00, 0x00, 0x2A}};
constexpr char kPhrase[] = "correct horse 7";

class SoftTokenLogin : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        char pattern[] = "/tmp/softlogin-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(root_);
        ClientTest::TearDown();
    }

    // A server with logins, and a soft token created on it (counter 7, then one login).
    void StartWithSoftToken(VaultTestServer::Options options = Own()) {
        server_ = std::make_unique<VaultTestServer>(options);
        ASSERT_TRUE(server_->Start());
        logins_ = std::make_unique<LoginService>(*server_);
        DeleteSoftTokenFile(kSoft);
        VaultClient creator;
        ASSERT_EQ(
            creator.CreateSoftToken("localhost", server_->Port(), kSoft, 7, "ann", kPhrase, "Laptop", false),
            0);
    }

    Bytes FileBytes() const {
        std::ifstream in(SoftTokenFilePath(&kSoft), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    SoftTokenAssociation Stored() const {
        SoftTokenAssociation record;
        EXPECT_EQ(ReadSoftTokenFile(kSoft, record), 0);
        return record;
    }
    // The 05 element (login counter) of the last soft-token challenge the server got.
    uint64_t LastChallengeCounter() {
        uint64_t counter = UINT64_MAX;
        for (const auto& request : server_->Requests()) {
            TlvReader reader(request.content, false);
            if (request.command == 0x41 && reader.Find(0x05)) counter = reader.GetInteger();
        }
        return counter;
    }
    size_t RequestCount() { return server_->Requests().size(); }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        // The soft token's lock file stays beside it.
        for (const auto& e : std::filesystem::directory_iterator(SoftTokenFilePath()))
            if (e.path().extension() != ".lock") names.push_back(e.path().filename());
        return names;
    }

    std::string root_;
    std::unique_ptr<VaultTestServer> server_;
    std::unique_ptr<LoginService> logins_;
};

TEST_F(SoftTokenLogin, CreateLoginRotateAndLoginAgain) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "own channel");
        StartWithSoftToken(tls ? Tls() : Own());
        // Creation registered the token and logged in once: both sides moved on together.
        SoftTokenAssociation stored = Stored();
        EXPECT_EQ(stored.login_counter, 8u);
        EXPECT_EQ(stored.host, "localhost");
        EXPECT_EQ(stored.account, "ann");
        EXPECT_EQ(stored.label, "Laptop");
        ASSERT_TRUE(logins_->SoftToken(kSoft));
        EXPECT_EQ(logins_->SoftToken(kSoft)->counter, 8u);
        EXPECT_EQ(logins_->SoftToken(kSoft)->account, "ann");

        VaultClient client;
        ASSERT_EQ(client.Connect("LOCALHOST", server_->Port(), 5000), 0) << "host compared without case";
        const Bytes before = FileBytes();
        ASSERT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), 0);
        EXPECT_EQ(LastChallengeCounter(), 8u);
        EXPECT_EQ(Stored().login_counter, 9u);
        EXPECT_NE(FileBytes(), before) << "the next secret is stored";
        VaultClientStatus status = client.GetSessionInfo();
        EXPECT_EQ(status.authenticated, 1);
        EXPECT_EQ(status.session_token, kSoft);
        EXPECT_TRUE(VaultClientTestAccess::Session(client).encrypted);

        // Re-keyed: the session still talks to the server after the login.
        {
            StateLockGuard lock(client.SessionLock());
            EXPECT_EQ(client.HelloWithRedirect(kSoft), 0);
        }
        // Logged in: the same login without a code sends nothing ...
        const size_t requests = RequestCount();
        EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), 0);
        EXPECT_EQ(RequestCount(), requests);
        // ... with a session code it runs again, and the server sees the code's block.
        ASSERT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, "020500112233"), 0);
        EXPECT_EQ(Stored().login_counter, 10u);
        EXPECT_EQ(logins_->LastSessionBlock(), Testkit::Hex("02 0500112233 00000000000000000000"));
        EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, "0305001122"), kErrorInvalidParameter);

        // The cached credentials log in again after a reset.
        client.Disconnect();
        ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
        EXPECT_EQ(client.LoginWithCachedCredentials(), 0);
        EXPECT_EQ(Stored().login_counter, 11u);
        client.Logout();
        EXPECT_EQ(client.LoginWithCachedCredentials(), kErrorFileNotFound);
    }
}

TEST_F(SoftTokenLogin, WrongServerOrUnknownToken) {
    StartWithSoftToken();
    VaultClient client;
    EXPECT_EQ(client.LoginWithCachedCredentials(), kErrorFileNotFound) << "nothing cached";
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), kErrorNotConnected);

    VaultTestServer other(Own());
    ASSERT_TRUE(other.Start());
    ASSERT_EQ(client.Connect("localhost", other.Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), kErrorNotConnected) << "another port";
    EXPECT_TRUE(other.Requests().empty());

    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, "wrong phrase", ""), kErrorAccessDenied);
    EXPECT_EQ(Stored().login_counter, 8u);

    // A server that no longer knows the soft token: its file goes.
    logins_->ForgetSoftToken(kSoft);
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), kErrorFileNotFound);
    SoftTokenAssociation gone;
    EXPECT_EQ(ReadSoftTokenFile(kSoft, gone), kErrorFileNotFound);
}

// Another user's soft token on a session where one is logged in: the server
// ties identities to the connection, so the client starts a new one.
TEST_F(SoftTokenLogin, ASecondUserLogsInOnANewConnection) {
    StartWithSoftToken();
    const TokenId kOther{{0xF1, 0x00, 0x00, 0x00, 0x2B}};
    DeleteSoftTokenFile(kOther);
    VaultClient client;
    ASSERT_EQ(client.CreateSoftToken("localhost", server_->Port(), kOther, 3, "bob", kPhrase, "", false), 0);
    ASSERT_EQ(client.GetSessionInfo().session_token, kOther);
    const int connections = server_->Connections();

    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, "020500112233"), 0);
    EXPECT_EQ(server_->Connections(), connections + 1);
    EXPECT_EQ(client.GetSessionInfo().session_token, kSoft);
    EXPECT_EQ(client.GetSessionInfo().authenticated, 1);
    EXPECT_EQ(Stored().login_counter, 9u);
    // And back, with the first user's file moved on as well.
    EXPECT_EQ(client.LoginWithSoftToken(kOther, kPhrase, ""), 0);
    EXPECT_EQ(server_->Connections(), connections + 2);
    DeleteSoftTokenFile(kOther);
}

TEST_F(SoftTokenLogin, CreationKeepsOrReplacesFiles) {
    StartWithSoftToken();
    VaultClient client;
    const int connections = server_->Connections();
    EXPECT_EQ(client.CreateSoftToken("localhost", server_->Port(), kSoft, 1, "bob", "x", "", false),
              kErrorAlreadyExists);
    EXPECT_EQ(server_->Connections(), connections) << "no network for an existing soft token";

    // A damaged file does not stop a creation (it is kept aside); a first
    // login that fails leaves no file.
    std::ofstream(SoftTokenFilePath(&kSoft), std::ios::trunc) << "damaged";
    logins_->RefuseNextProof(kErrorAccessDenied);
    EXPECT_EQ(client.CreateSoftToken("localhost", server_->Port(), kSoft, 1, "bob", "x", "", false),
              kErrorAccessDenied);
    SoftTokenAssociation record;
    EXPECT_EQ(ReadSoftTokenFile(kSoft, record), kErrorFileNotFound);
    const std::vector<DamagedSoftToken> damaged = client.TakeDamagedSoftTokens();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].token_id, kSoft);
    EXPECT_TRUE(std::filesystem::exists(damaged[0].kept));

    ASSERT_EQ(client.CreateSoftToken("localhost", server_->Port(), kSoft, 1, "bob", "x", "", true), 0);
    EXPECT_EQ(Stored().account, "bob");
    EXPECT_EQ(Stored().login_counter, 2u);
}

TEST_F(SoftTokenLogin, PassPhraseChange) {
    StartWithSoftToken();
    VaultClient client;
    const Bytes before = FileBytes();
    EXPECT_EQ(client.ChangeSoftTokenPassPhrase(kSoft, "wrong phrase", "new phrase 8", "", ""),
              kErrorAccessDenied);
    EXPECT_EQ(FileBytes(), before);

    ASSERT_EQ(client.ChangeSoftTokenPassPhrase(kSoft, kPhrase, "new phrase 8", "", ""), 0);
    EXPECT_EQ(client.GetSessionInfo().connected, 0) << "the change logs nobody in";
    SoftTokenAssociation changed = Stored();
    EXPECT_EQ(changed.login_counter, 9u);
    EXPECT_EQ(changed.account, "ann");
    EXPECT_EQ(changed.label, "Laptop");

    ASSERT_EQ(client.ChangeSoftTokenPassPhrase(kSoft, "new phrase 8", "third phrase 9", "", "Desk"), 0);
    EXPECT_EQ(Stored().account, "ann");
    EXPECT_EQ(Stored().label, "Desk");

    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, "new phrase 8", ""), kErrorAccessDenied);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, "third phrase 9", ""), 0);
}

// The server moves to the next secret when it accepts a proof. A file that
// cannot be written must stop the login before that, never after.
TEST_F(SoftTokenLogin, AFailedRewriteNeverLosesTheSecret) {
    StartWithSoftToken();
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    const Bytes before = FileBytes();

    const int failed = WithFileSizeLimit(16, [&] { return client.LoginWithSoftToken(kSoft, kPhrase, ""); });
    EXPECT_NE(failed, 0);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(logins_->SoftToken(kSoft)->counter, 8u) << "the server did not move on";
    EXPECT_EQ(FolderEntries().size(), 1u) << "no temporary file left";

    // A proof the server refuses leaves the file as it was, too.
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    logins_->RefuseNextProof(kErrorAccessDenied);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), kErrorAccessDenied);
    EXPECT_EQ(FileBytes(), before);

    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), 0);
    EXPECT_EQ(Stored().login_counter, 9u);
}

// The server accepts a proof and moves to the next secret, but its reply is
// lost. The prepared next secret is kept; the next login is refused with the
// old one, tries the prepared one once, and keeps it: the file matches the
// server again. The same for a pass-phrase change.
TEST_F(SoftTokenLogin, AProofWhoseReplyWasLostIsRecoveredByTheNextLogin) {
    StartWithSoftToken();
    VaultClient client;
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    const Bytes before = FileBytes();
    logins_->DropNextProofReply();
    EXPECT_NE(client.LoginWithSoftToken(kSoft, kPhrase, ""), 0);
    EXPECT_EQ(logins_->SoftToken(kSoft)->counter, 9u) << "the server took the proof";
    EXPECT_EQ(FileBytes(), before) << "the file is not changed without the server's proof";

    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    ASSERT_EQ(client.LoginWithSoftToken(kSoft, kPhrase, ""), 0);
    EXPECT_EQ(LastChallengeCounter(), 9u);
    EXPECT_EQ(Stored().login_counter, 10u);
    EXPECT_EQ(logins_->SoftToken(kSoft)->counter, 10u);
    EXPECT_EQ(FolderEntries().size(), 1u) << "nothing prepared is left once settled";

    // A lost reply to a pass-phrase change: the answer says so, and the new phrase works afterwards.
    logins_->DropNextProofReply();
    EXPECT_EQ(client.ChangeSoftTokenPassPhrase(kSoft, kPhrase, "new phrase 8", "", ""), kErrorOutcomeUnknown);
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    ASSERT_EQ(client.LoginWithSoftToken(kSoft, "new phrase 8", ""), 0);
    EXPECT_EQ(Stored().login_counter, 12u);
    EXPECT_EQ(logins_->SoftToken(kSoft)->counter, 12u);

    // A refusal without anything prepared is no more than a refusal: one exchange.
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    logins_->RefuseNextProof(kErrorAccessDenied);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, "new phrase 8", ""), kErrorAccessDenied);
    ASSERT_EQ(client.Connect("localhost", server_->Port(), 5000), 0);
    EXPECT_EQ(client.LoginWithSoftToken(kSoft, "new phrase 8", ""), 0) << "the old secret still holds";
    EXPECT_EQ(Stored().login_counter, logins_->SoftToken(kSoft)->counter);
}

TEST_F(SoftTokenLogin, ListingNewestFirstWithFilters) {
    VaultClient client;
    EXPECT_TRUE(client.ListSoftTokens("", 0).empty());
    struct Stored {
        TokenId id;
        const char* host;
        int32_t port;
        int64_t time;
    } const files[] = {
        {{{0xF1, 0, 0, 0, 1}}, "vault.example", 443, 1700000100},
        {{{0xF1, 0, 0, 0, 2}}, "vault.example", 443, 1700000300},
        {{{0xF1, 0, 0, 0, 3}}, "vault.example", 8443, 1700000200},
    };
    for (const Stored& f : files) {
        SoftTokenAssociation record;
        record.token_id = f.id;
        record.host = f.host;
        record.port = f.port;
        record.account = "ann";
        record.loaded = 1;
        ASSERT_EQ(WriteSoftTokenFile(record), 0);
        const timespec when[2] = {{f.time, 0}, {f.time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, SoftTokenFilePath(&f.id).c_str(), when, 0), 0);
    }
    const TokenId damaged{{0xF1, 0, 0, 0, 4}};
    std::ofstream(SoftTokenFilePath(&damaged)) << "damaged";

    auto ids = [](const std::vector<SoftTokenListEntry>& list) {
        std::vector<uint8_t> out;
        for (const auto& e : list) out.push_back(e.token_id.bytes[4]);
        return out;
    };
    const std::vector<SoftTokenListEntry> all = client.ListSoftTokens("", 0);
    EXPECT_EQ(ids(all), (std::vector<uint8_t>{2, 3, 1}));
    EXPECT_EQ(all[0].file_time, 1700000300);
    EXPECT_EQ(all[0].account, "ann");
    EXPECT_EQ(ids(client.ListSoftTokens("VAULT.example", 443)), (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(ids(client.ListSoftTokens("vault.example", 8443)), (std::vector<uint8_t>{3}));
    EXPECT_TRUE(client.ListSoftTokens("other.example", 443).empty());
    // The damaged file was not dropped silently: set aside once, and reported once.
    const std::vector<DamagedSoftToken> damaged_files = client.TakeDamagedSoftTokens();
    ASSERT_EQ(damaged_files.size(), 1u);
    EXPECT_EQ(damaged_files[0].token_id, damaged);
    EXPECT_TRUE(std::filesystem::exists(damaged_files[0].kept));
    EXPECT_TRUE(client.TakeDamagedSoftTokens().empty());
}

}  // namespace
}  // namespace Varnock
