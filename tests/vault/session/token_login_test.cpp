// The USB token login's messages and decisions, with a scripted token side
// and server: registration of an unknown token, group logins, the token's
// failures, the session code, online approval and reconnecting.
#include <optional>
#include <set>

#include "tests/vault/client_fixture.h"
#include "testkit/hex.h"
#include "token/card/tlv.h"
#include "vault/session/token_login_peer.h"

namespace Varnock {
namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::VaultTestServer;
using Key = std::array<uint8_t, 32>;

// Differs from kStored so that a test can tell which one was used: the session info and the
// approval request carry this one, while the scripted server knows and re-keys for kStored.
const TokenId kApplet{{0x05, 0x00, 0x00, 0x00, 0x11}};
const TokenId kStored{{0x05, 0x00, 0x00, 0x00, 0x22}};
const TokenId kGroup{{0x00, 0x00, 0x00, 0x00, 0x40}};
const Key kKey1 = [] {
    Key k;
    k.fill(0x11);
    return k;
}();  // the client's receive key
const Key kKey2 = [] {
    Key k;
    k.fill(0x22);
    return k;
}();  // the client's send key
// Shared by both scripted sides: the server sends it in answer to 42, and the token accepts no
// other first 40 bytes.
const Bytes kProof(40, 0x63);

// The token's side, scripted.
class FakeToken : public TokenLoginPeer {
public:
    // When not 0, returned by AnswerServerChallenge before it changes either block.
    int answer_result = 0;
    int approval_result = 0;
    uint32_t rights = 1;
    // Counts opens minus closes. Tests expect 0 after a login or approval, failed ones included,
    // so a session left open shows up here.
    int open_sessions = 0;
    Bytes last_answer_input;
    Bytes approval_input;

    int GetInfo(uint32_t, Info &info) override {
        info.applet_id = kApplet;
        info.stored_id = kStored;
        // Rights show only while a session is open, so a login that reads them before OpenSession
        // sees 0 and is denied.
        info.rights = open_sessions > 0 ? rights : 0;
        info.security_level = 1;
        info.model_name = "USB token";
        info.display_text = "Ann's token";
        info.groups = {{kGroup, "Teachers", 1}};
        info.blob83_id = TokenId{{0x83, 0, 0, 0, 1}};
        info.blob82_id = TokenId{{0x82, 0, 0, 0, 1}};
        return 0;
    }
    int OpenSession(uint32_t) override {
        ++open_sessions;
        return 0;
    }
    void CloseSession() override { --open_sessions; }
    int AnswerServerChallenge(Bytes &block, uint8_t *session_block) override {
        last_answer_input = block;
        if (answer_result != 0) return answer_result;
        std::fill(block.begin(), block.end(), 0xA5);
        // Marks the block as having passed through the token: a last byte of 00 becomes FF, which
        // the session code test looks for in what the server received.
        if (session_block != nullptr) session_block[15] ^= 0xFF;
        return 0;
    }
    int VerifyServerProof(const Bytes &proof, uint8_t key2[32], uint8_t key1[32]) override {
        // Needs at least 40 bytes of proof; anything after them is ignored.
        if (Bytes(proof.begin(), proof.begin() + 40) != kProof) return 5;
        // Hands out the same pair, in the same order, that the scripted server re-keys with. If
        // the two differed, the next request after a login would fail.
        std::copy(kKey2.begin(), kKey2.end(), key2);
        std::copy(kKey1.begin(), kKey1.end(), key1);
        return 0;
    }
    int GetVaultRegistrationData(Bytes &out, const TokenId *) override {
        out.assign(164, 0x64);
        return 0;
    }
    // Approval calls this twice: without input it yields the token's 16-byte challenge, and with
    // input it takes the server's answer. A set approval_result already fails the first call.
    int GeneralAuthenticate(uint8_t, uint8_t, const Bytes *input, Bytes &output) override {
        if (approval_result != 0) return approval_result;
        if (input == nullptr) {
            output = Bytes(16, 0x7A);
        } else {
            approval_input = *input;
        }
        return 0;
    }
};

// The server's side: knows identities once registered, re-keys on every
// accepted proof of the token itself.
class ScriptedServer {
public:
    explicit ScriptedServer(VaultTestServer &server) {
        server.SetHandler(0x41, [this](const VaultTestServer::Request &r) {
            TlvReader reader(r.content, false);
            // Command 41 has two uses: with element 06 it is a key agreement, without it a
            // challenge request for the identifier in 04.
            if (reader.Find(0x06)) return VaultTestServer::KeyShare(r);
            VaultTestServer::Reply reply;
            TokenId id;
            reader.Find(0x04);
            std::copy(reader.Value(), reader.Value() + 5, id.bytes.begin());
            if (known.count(id) == 0) {
                // This status makes the client register the identifier and then ask for the
                // challenge again.
                reply.status = kErrorFileNotFound;
                return reply;
            }
            // The handler for 42 does not read who is proving, so the identifier is remembered
            // from the challenge before it.
            last_challenged = id;
            reply.elements = VaultTestServer::Element(0x20, Bytes(100, 0xC1));
            return reply;
        });
        server.SetHandler(0x42, [this](const VaultTestServer::Request &) {
            VaultTestServer::Reply reply;
            reply.elements = VaultTestServer::Element(0x20, kProof);
            // Only the token's own proof changes the keys. A group's proof leaves the session on
            // the keys it already has.
            if (last_challenged == kStored) reply.rekey = std::make_pair(kKey2, kKey1);
            return reply;
        });
        server.SetHandler(0x43, [this](const VaultTestServer::Request &r) {
            TlvReader reader(r.content, false);
            reader.Find(0x06);
            // The name in 06 decides who becomes known: "Teachers" adds the group, any other text
            // adds the token.
            known.insert(reader.GetString() == "Teachers" ? kGroup : kStored);
            return VaultTestServer::Reply();
        });
        server.SetHandler(0x5A, [](const VaultTestServer::Request &r) {
            TlvReader reader(r.content, false);
            reader.Find(0x05);
            Bytes answer(reader.Value(), reader.Value() + reader.ValueLength());
            // The answer is the challenge reversed; for the fake token's 16 equal bytes that is
            // the same 16 bytes.
            std::reverse(answer.begin(), answer.end());
            VaultTestServer::Reply reply;
            reply.elements = VaultTestServer::Element(0x20, answer);
            return reply;
        });
    }
    std::set<TokenId> known;
    TokenId last_challenged;
};

class TokenLogin : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(server_.Start());
        // Connecting sends no command yet. The 40 that opens the lists below comes with the first
        // login, which is why an approval without a login shows 5A alone.
        ASSERT_EQ(client_.Connect("localhost", server_.Port(), 5000), 0);
    }
    // Command tags received after the first `skip` requests.
    std::vector<uint8_t> Commands(size_t skip = 0) {
        std::vector<uint8_t> out;
        const auto requests = server_.Requests();
        for (size_t i = skip; i < requests.size(); ++i) out.push_back(requests[i].command);
        return out;
    }
    // The session still speaks with the server: both ends use the same keys.
    void ExpectSessionWorks() {
        // The hello runs under the session lock, which the login calls in these tests do not hold.
        // It also adds a 40 to the server's requests, so counts taken before and after it differ.
        StateLockGuard lock(client_.SessionLock());
        EXPECT_EQ(client_.HelloWithRedirect(kStored), 0);
    }

    VaultTestServer server_{Own()};
    // Must follow server_, since its constructor installs the handlers there, before SetUp starts
    // the server.
    ScriptedServer script_{server_};
    VaultClient client_;
    FakeToken token_;
};

TEST_F(TokenLogin, KnownTokenLogsInAndRekeys) {
    script_.known = {kStored};
    ASSERT_EQ(client_.LoginWithToken(token_, nullptr, ""), 0);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x40, 0x41, 0x42}));
    EXPECT_EQ(token_.open_sessions, 0);
    EXPECT_EQ(client_.GetSessionInfo().session_token, kApplet);
    EXPECT_EQ(client_.GetSessionInfo().authenticated, 1);
    ExpectSessionWorks();

    // Logged in: nothing is sent again, unless a session code comes with it.
    const size_t sent = server_.Requests().size();
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, ""), 0);
    EXPECT_EQ(server_.Requests().size(), sent);
    // Each bad code breaks one rule: 11 characters instead of 12, a start other than 02, a letter
    // that is no hex digit, and a line break in place of the last digit.
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, "02050011223"), kErrorInvalidParameter);
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, "030500112233"), kErrorInvalidParameter);
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, "0205001122x3"), kErrorInvalidParameter);
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, "02050011223\n"), kErrorInvalidParameter);
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, "020500112233"), 0);
    // A valid code forces a full login although the token is already logged in. As the list starts
    // at the earlier count, it also shows that the four refused codes sent nothing.
    EXPECT_EQ(Commands(sent), (std::vector<uint8_t>{0x40, 0x41, 0x42}));
    const auto requests = server_.Requests();
    TlvReader proof(requests.back().content, false);
    ASSERT_TRUE(proof.Find(0x05));
    EXPECT_EQ(proof.GetString(), "020500112233");
    ASSERT_TRUE(proof.Find(0x06));
    // The code's 12 digits become the first 6 bytes and zeros fill the block to 16. The final FF
    // is the fake token's change, so the block was sent after the token had handled it.
    EXPECT_EQ(Bytes(proof.Value(), proof.Value() + 16), Testkit::Hex("02 0500112233 000000000000000000FF"));
    ExpectSessionWorks();
}

TEST_F(TokenLogin, UnknownTokenRegistersFirst) {
    // Nothing is known yet, so the first 41 is refused. After the key agreement and the
    // registration, the second challenge request succeeds and 42 completes the login.
    ASSERT_EQ(client_.LoginWithToken(token_, nullptr, ""), 0);
    // On the own channel the registration rides on agreed keys (41 with 06).
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x40, 0x41, 0x41, 0x43, 0x41, 0x42}));
    const auto requests = server_.Requests();
    // Index 3 is the 43, after the hello, the refused challenge and the key agreement.
    TlvReader registration(requests[3].content, false);
    ASSERT_TRUE(registration.Find(0x06));
    EXPECT_EQ(registration.GetString(), "Ann's token");
    ASSERT_TRUE(registration.Find(0x08));
    EXPECT_EQ(registration.ValueLength(), 1u) << "no blobs: one zero byte";
    ASSERT_TRUE(registration.Find(0x09));
    // The length is given because the identifier starts with zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(registration.GetString(), std::string("\0\0\0\0\x40", 5));
    ExpectSessionWorks();
}

TEST_F(TokenLogin, GroupLoginFollowsTheTokensOwnLogin) {
    script_.known = {kStored, kGroup};
    // Both identifiers are known, so no 43 appears: one 41 and 42 for the token, then one pair for
    // the group.
    ASSERT_EQ(client_.LoginWithToken(token_, &kGroup, ""), 0);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x41, 0x42}));
    const auto requests = server_.Requests();
    TlvReader hello(requests[0].content, false);
    ASSERT_TRUE(hello.Find(0x04));
    EXPECT_EQ(hello.GetString(), std::string("\0\0\0\0\x40", 5)) << "hello names the group";
    ExpectSessionWorks();  // one re-key only: the token's own
}

TEST_F(TokenLogin, TokenFailuresWhileAnswering) {
    struct Sink {
        std::string text;
        uint32_t status = 0;
        static void Show(void *self, const char *text, uint32_t status) {
            // Keeps only the latest message. The function is static and gets its Sink through the
            // untyped pointer stored beside it in MessageSink.
            static_cast<Sink *>(self)->text = text;
            static_cast<Sink *>(self)->status = status;
        }
    };
    struct Case {
        const char *name;
        int token_result;
        bool group;
        bool with_sink;
        int expected;
        const char *text_start;
    } const cases[] = {
        {"no fitting key, token", 6, false, true, kCancelledByUser,
         "The association on the server does not match"},
        {"no fitting key, group", 6, true, true, kCancelledByUser, "Access was denied for this USB token."},
        {"no fitting key, no sink", 6, false, false, kErrorAccessDenied, ""},
        {"locked", 16, false, true, kCancelledByUser, ""},
        {"other failure", 10, false, true, kErrorGenFailure, ""},
    };
    script_.known = {kStored, kGroup};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection drops the login made by an earlier case. Otherwise the case after the
        // group one would find the token logged in and return 0 without asking it.
        ASSERT_EQ(client_.Connect("localhost", server_.Port(), 5000), 0);
        Sink sink;
        MessageSink message_sink{&sink, &Sink::Show};
        client_.message_sink = c.with_sink ? &message_sink : nullptr;
        token_.answer_result = c.token_result;
        // A group login's own token login comes first and succeeds here only when
        // asked of the group.
        if (c.group) {
            token_.answer_result = 0;
            ASSERT_EQ(client_.LoginWithToken(token_, nullptr, ""), 0);
            // Set again only after the token's own login, so that the failure hits the group's
            // challenge.
            token_.answer_result = c.token_result;
        }
        EXPECT_EQ(client_.LoginWithToken(token_, c.group ? &kGroup : nullptr, ""), c.expected);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the text.
        EXPECT_EQ(sink.text.rfind(c.text_start, 0), 0u) << sink.text;
        if (!sink.text.empty()) {
            EXPECT_EQ(sink.status, 5u);
        }
        EXPECT_EQ(token_.open_sessions, 0);
        // The sink lives only for this round, so the client must not keep a pointer to it.
        client_.message_sink = nullptr;
    }
}

TEST_F(TokenLogin, RightsNotGrantedSendNoChallenge) {
    script_.known = {kStored};
    // GetInfo now reports no rights even inside an open session, so the login stops after the
    // hello.
    token_.rights = 0;
    EXPECT_EQ(client_.LoginWithToken(token_, nullptr, ""), kErrorAccessDenied);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0x40}));
    EXPECT_EQ(token_.open_sessions, 0);
}

TEST_F(TokenLogin, OnlineApprovalThroughTheServer) {
    token_.approval_result = 5;
    // The token's code 5 is not passed on but becomes a general failure, and the server is never
    // asked.
    EXPECT_EQ(client_.AuthorizeTokenWithServer(token_), kErrorGenFailure);
    EXPECT_TRUE(server_.Requests().empty());

    token_.approval_result = 0;
    ASSERT_EQ(client_.AuthorizeTokenWithServer(token_), 0);
    ASSERT_EQ(Commands(), (std::vector<uint8_t>{0x5A}));
    const auto requests = server_.Requests();
    TlvReader relay(requests[0].content, false);
    ASSERT_TRUE(relay.Find(0x04));
    EXPECT_EQ(Bytes(relay.Value(), relay.Value() + 5), Bytes(kApplet.bytes.begin(), kApplet.bytes.end()));
    EXPECT_EQ(token_.approval_input, Bytes(16, 0x7A)) << "the server's answer goes to the token";
    EXPECT_EQ(token_.open_sessions, 0);
}

TEST_F(TokenLogin, ReconnectAndLoginAtAnotherServer) {
    VaultTestServer second(Own());
    ASSERT_TRUE(second.Start());
    ScriptedServer second_script(second);
    // Each scripted server has its own set of known identifiers, so the token has to be made known
    // here as well.
    second_script.known = {kStored};
    StateLockGuard lock(client_.SessionLock());
    // A port that is not a number is refused without reaching the second server, whose count below
    // covers the valid call alone.
    EXPECT_EQ(client_.ReconnectAndLogin(token_, "localhost:x"), kErrorInvalidParameter);
    ASSERT_EQ(client_.ReconnectAndLogin(token_, "localhost:" + std::to_string(second.Port())), 0);
    const VaultClientStatus status = client_.GetSessionInfo();
    EXPECT_EQ(status.server_port, server_.Port()) << "the session keeps naming the first server";
    EXPECT_EQ(status.redirect_address, "localhost:" + std::to_string(second.Port()));
    EXPECT_EQ(status.authenticated, 1);
    // Hello, challenge and proof: a token known there needs no registration.
    EXPECT_EQ(second.Requests().size(), 3u);
}

}  // namespace
}  // namespace Varnock
