// Remote management between a Master's session and a token's session through
// the test server's relay, and a server's RSA key requests.
#include <thread>

#include "tests/vault/client_fixture.h"
#include "tests/vault/fake_vault_token.h"
#include "tests/vault/poll.h"
#include "testkit/hex.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"

namespace Varnock {
namespace {

using Testkit::Hex;
using Testkit::VaultServerItems;
using Testkit::VaultServerRemote;
using Testkit::VaultTestServer;

// Connects two clients to one server, one for the Master's side and one for the token's, so that a
// test can play both ends of the relay. Tests in which one end waits for the other run one of them
// in a thread.
class RemoteOperations : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The handlers are put in place before the server starts, so the first connection already
        // finds them.
        items.Install(server);
        remote.Install(server);
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(0, master_client.Connect("localhost", server.Port(), 5000));
        ASSERT_EQ(0, token_client.Connect("localhost", server.Port(), 5000));
    }

    // The Master saves a policy and hands out its identifier text.
    std::string SavePolicy(ManagementPolicy& policy) {
        VaultItem item;
        item.item_type = kItemPolicy;
        item.name = policy.name;
        // Saving writes to both arguments: the new identifier goes into the item, and a
        // duplicate's gathered source goes into the policy. EXPECT is used because ASSERT cannot
        // return from a function with a result.
        EXPECT_EQ(0, master_client.SaveItem(master, item, &policy, nullptr));
        return item.id_text;
    }

    // The order matters: `remote` keeps to the items declared before it, so `items` has to be
    // built first.
    VaultTestServer server{Own()};
    VaultServerItems items;
    VaultServerRemote remote{items};
    VaultClient master_client;
    VaultClient token_client;
    VaultTest::FakeVaultToken master{ParseTokenId("81-00-00-10-00"), kTokenKindMaster};
    VaultTest::FakeVaultToken pupil{ParseTokenId("05-00-00-00-07"), kTokenKindOrdinary};
};

TEST_F(RemoteOperations, MasterModifiesATokenThroughTheRelay) {
    ManagementPolicy policy;
    policy.name = "Reset Ann";
    policy.request.type = kOperationModify;
    policy.target = pupil.info.stored_id;
    policy.max_uses = 1;
    const std::string id = SavePolicy(policy);
    // A new server numbers its items from 1, and policies have 03 as their first byte.
    ASSERT_EQ("03-00-00-00-00-01", id);
    // The commands the Master's side will send, to be carried to the pupil by the relay.
    master.remote_script = {Hex("00 A4 04 00 07 A0 00 00 01 51 00 00"), Hex("80 E5 00 00 08")};

    int master_result = -1;
    std::thread master_side([&] {
        ManagementPolicy fetched;
        int rc = Poll([&] { return master_client.ProcessManagementRequests(master, fetched, true); });
        // Processing takes two steps: the first call that succeeds hands back the fetched policy,
        // and a second call with the same object carries it out.
        if (rc == 0 && fetched.valid) rc = master_client.ProcessManagementRequests(master, fetched, true);
        master_result = rc;
    });
    std::string text;
    uint8_t status = 0xFF;
    const int rc = Poll([&] { return token_client.RequestManagementPolicy(pupil, id, text, status, ""); });
    // Joined before the checks, because the thread writes master_result and the Master's answers,
    // and a failing ASSERT must not leave while it still runs.
    master_side.join();

    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, master_result);
    EXPECT_EQ(0, status);
    EXPECT_EQ("The 'Reset Ann' management policy has been successfully applied to this token.", text);
    EXPECT_EQ(master.remote_script, pupil.relayed);
    ASSERT_EQ(2u, master.remote_answers.size());
    // The fake token answers with a command's first two bytes and 90 00, so 80 E5 90 00 belongs to
    // the second command and shows that the answers kept their order.
    EXPECT_EQ(Hex("80 E5 90 00"), master.remote_answers[1]);
    // Used up: its data is emptied; a modify also sends its groups.
    const auto saves = items.Saves();
    // The saves are the policy itself, its emptying after the single allowed use, and the groups.
    // The check guards the index from the end below.
    ASSERT_GE(saves.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>{}, saves[saves.size() - 2].elements.at(0x08).at(0));
    EXPECT_EQ(0u, saves.back().elements.count(0x09));
}

// The token asks with an empty pass phrase. Its own call still returns 0, as the exchange itself
// worked; the refusal reaches it through status 1 and the text, while the Master's side gets
// access denied.
TEST_F(RemoteOperations, PassPhraseIsAskedFor) {
    ManagementPolicy policy;
    policy.name = "Join";
    policy.request.type = kOperationDistributeGroups;
    policy.pass_phrase = "secret";
    const std::string id = SavePolicy(policy);

    int master_result = -1;
    std::thread master_side([&] {
        ManagementPolicy fetched;
        int rc = Poll([&] { return master_client.ProcessManagementRequests(master, fetched, true); });
        master_result = rc;
    });
    std::string text;
    uint8_t status = 0xFF;
    const int rc = Poll([&] { return token_client.RequestManagementPolicy(pupil, id, text, status, ""); });
    master_side.join();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(kErrorAccessDenied, master_result);
    EXPECT_EQ(1, status);
    EXPECT_EQ("The 'Join' management policy requires that you enter a pass phrase in order to continue.",
              text);
    // The refusal comes before any card command, so the token is left untouched.
    EXPECT_TRUE(pupil.relayed.empty());
}

// With no request waiting, the two sides report different errors, and the token's side must also
// have closed its session.
TEST_F(RemoteOperations, NothingPending) {
    ManagementPolicy fetched;
    EXPECT_EQ(kErrorNoMoreFiles, master_client.ProcessManagementRequests(master, fetched, true));
    EXPECT_EQ(0, fetched.valid);
    EXPECT_EQ(kErrorFileNotFound, token_client.ServeRemoteManagement(pupil));
    EXPECT_EQ(0, pupil.sessions);
}

TEST_F(RemoteOperations, ForwardedRepliesAreCutToTheBuffer) {
    // This request waits for a Master, and the test plays that part by hand. No policy is saved
    // under the identifier, since the test does not apply one.
    std::thread token_side([&] {
        std::string text;
        uint8_t status = 0;
        token_client.RequestManagementPolicy(pupil, "03-00-00-00-00-09", text, status, "");
    });
    // Wait until the request is pending, then take it and relay one APDU.
    MasterSideReply fetch;
    // An empty request asks for pending work. Polling covers the time until the thread's request
    // has reached the server.
    ASSERT_EQ(0, Poll([&] { return master_client.ExchangeRemoteApdu(MasterSideRequest{}, fetch); }));
    uint8_t apdu[] = {0x00, 0xCA, 0x00, 0x00, 0x00};
    uint8_t reply[2];
    // Holds the buffer's size on the way in and the length of the reply on the way out. The full
    // answer, 00 CA 90 00, has four bytes, so the last two are cut off.
    uint32_t length = sizeof reply;
    EXPECT_EQ(0, RemoteApduHook(&master_client, apdu, sizeof apdu, reply, &length));
    EXPECT_EQ(2u, length);
    EXPECT_EQ(0x00, reply[0]);
    EXPECT_EQ(0xCA, reply[1]);
    // A report with text and status ends the exchange. Without it the token's call would go on
    // waiting and the join would not return.
    MasterSideRequest report;
    report.text = "done";
    report.status = 0;
    MasterSideReply ignored;
    EXPECT_EQ(0, master_client.ExchangeRemoteApdu(report, ignored));
    token_side.join();
    EXPECT_EQ(-2, RemoteApduHook(nullptr, apdu, sizeof apdu, reply, &length));
    // The card layer's reset of the far end: nothing to carry, nothing sent.
    const size_t sent = server.Requests().size();
    EXPECT_EQ(-2, RemoteApduHook(&master_client, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(sent, server.Requests().size());
}

// Blocks of a duplicate source as the server keeps them: `size` bytes of
// `fill`, with the registering Master's identifier at 53-57.
std::vector<uint8_t> SourceBlocks(size_t size, uint8_t fill, const TokenId& registrar) {
    std::vector<uint8_t> blocks(size, fill);
    // Writes five bytes from offset 53, so `size` has to be at least 58.
    std::copy(registrar.bytes.begin(), registrar.bytes.end(), blocks.begin() + 53);
    return blocks;
}

TEST_F(RemoteOperations, DuplicatePoliciesGatherTheirSource) {
    const TokenId pupil_id = ParseTokenId("12-00-00-00-21");
    const TokenId teacher = ParseTokenId("81-00-00-20-00");
    const TokenId other_master = ParseTokenId("81-00-00-30-00");
    // The size depends on the source's kind: two blobs of 53 bytes for an ordinary token, 65 of
    // them (3445) for a Master.
    remote.SetManagementBlocks(pupil_id, SourceBlocks(106, 0x11, master.info.stored_id));
    remote.SetManagementBlocks(teacher, SourceBlocks(3445, 0x22, master.info.stored_id));
    remote.SetManagementBlocks(ParseTokenId("12-00-00-00-22"),
                               SourceBlocks(105, 0x33, master.info.stored_id));
    // The teacher's sub-identifier groups lie within 64 above its identifier.
    items.AddMember(teacher, {Varnock::TokenIdToBytes(ParseTokenId("81-00-00-20-01")), "Maths", {}});
    // 0x40 is 64 above the teacher, just outside the range, so this member must not become a
    // group, and neither must the pupil below.
    items.AddMember(teacher, {Varnock::TokenIdToBytes(ParseTokenId("81-00-00-20-40")), "Beyond", {}});
    items.AddMember(teacher, {Varnock::TokenIdToBytes(ParseTokenId("12-00-00-00-05")), "Pupil", {}});
    auto duplicate = [](const char* source) {
        ManagementPolicy policy;
        policy.name = "Copy";
        policy.request.type = kOperationDuplicate;
        policy.request.sourceId = ParseTokenId(source);
        return policy;
    };

    ManagementPolicy of_token = duplicate("12-00-00-00-21");
    SavePolicy(of_token);
    EXPECT_EQ(SourceBlocks(106, 0x11, master.info.stored_id), of_token.request.sourceBlobs);
    // The Master that saves the policy also registered this token, so no blob of another Master is
    // needed.
    EXPECT_TRUE(of_token.request.sourceBlob82.empty());

    ManagementPolicy of_master = duplicate("81-00-00-20-00");
    SavePolicy(of_master);
    ASSERT_EQ(1u, of_master.request.groups.size());
    EXPECT_EQ("81-00-00-20-01", FormatTokenId(of_master.request.groups[0].id));
    EXPECT_EQ("Maths", of_master.request.groups[0].name);

    // Blocks of the wrong size for the source's kind: nothing is saved.
    const size_t saves = items.Saves().size();
    // Its source has 105 bytes, one short of the two blobs an ordinary token needs.
    ManagementPolicy broken = duplicate("12-00-00-00-22");
    VaultItem item;
    item.item_type = kItemPolicy;
    item.name = broken.name;
    EXPECT_EQ(kErrorFileNotFound, master_client.SaveItem(master, item, &broken, nullptr));
    EXPECT_EQ(saves, items.Saves().size());

    // A GrandMaster copies a token that another Master registered: that
    // Master's blob and its name in the GrandMaster's view come along.
    VaultTest::FakeVaultToken grand{ParseTokenId("82-00-00-01-00"), kTokenKindGrandMaster};
    remote.SetManagementBlocks(ParseTokenId("12-00-00-00-23"), SourceBlocks(106, 0x44, other_master));
    std::vector<uint8_t> other_blocks = SourceBlocks(3445, 0x55, other_master);
    // Sets the second blob's bytes after the identifier apart from the first blob's 55, so that
    // taking the wrong one would show.
    std::fill(other_blocks.begin() + 58, other_blocks.begin() + 106, 0x66);
    remote.SetManagementBlocks(other_master, other_blocks);
    items.AddMember(grand.info.stored_id, {Varnock::TokenIdToBytes(other_master), "Teacher Three", {}});
    ManagementPolicy of_other = duplicate("12-00-00-00-23");
    // Starts from a fresh item so that nothing of the failed save is carried into this one.
    item = VaultItem{};
    item.item_type = kItemPolicy;
    item.name = of_other.name;
    // Saved with the GrandMaster's token, which SavePolicy cannot do as it uses `master`.
    ASSERT_EQ(0, master_client.SaveItem(grand, item, &of_other, nullptr));
    // Bytes 53 to 105 are the other Master's second blob: its registrar's five identifier bytes
    // and 48 of 66.
    EXPECT_EQ(std::vector<uint8_t>(other_blocks.begin() + 53, other_blocks.begin() + 106),
              of_other.request.sourceBlob82);
    EXPECT_EQ("Teacher Three", of_other.request.sourceName88);
}

TEST_F(RemoteOperations, KeyRequestsWithProofOfPossession) {
    pupil.info.applet_version = 111;  // RSA-1024 keys
    EXPECT_EQ(0, token_client.ProcessRsaKeyRequest(pupil, kKeyRequestGenerate, 1, "GENERATE0001", nullptr));
    ASSERT_NE(nullptr, pupil.SlotKey(1));
    // Renewal works on the key that the request above left in slot 1, so the order of these calls
    // matters.
    EXPECT_EQ(0, token_client.ProcessRsaKeyRequest(pupil, kKeyRequestRenew, 1, "RENEWAL00001", nullptr));
    EXPECT_EQ(0, token_client.ProcessRsaKeyRequest(pupil, kKeyRequestImport, 2, "IMPORTED0001", nullptr));
    // The server lists the requests whose proof of possession it accepted, so this checks their
    // order and that an imported key is proven too.
    EXPECT_EQ((std::vector<std::string>{"GENERATE0001", "RENEWAL00001", "IMPORTED0001"}),
              remote.ProvenRequests());

    // Through a Master, with the token busy twice before it generates.
    pupil.failures_before_generation = 2;
    // The token now refuses the management key right. The request passes with a Master to help and
    // fails with access denied without one.
    pupil.refused_rights = kRightManagementKey;
    EXPECT_EQ(0, token_client.ProcessRsaKeyRequest(pupil, kKeyRequestGenerate, 3, "GENERATE0002", &master));
    EXPECT_EQ(kErrorAccessDenied,
              token_client.ProcessRsaKeyRequest(pupil, kKeyRequestGenerate, 3, "GENERATE0003", nullptr));

    // A refused request leaves the slot's key alone.
    pupil.refused_rights = 0;
    EVP_PKEY* before = pupil.SlotKey(1);
    const size_t sent = server.Requests().size();
    EXPECT_EQ(kErrorInvalidParameter,
              token_client.ProcessRsaKeyRequest(pupil, kKeyRequestGenerate, 1, "GENERATE001", nullptr));
    // The same key object must still be in the slot, and the unchanged request count shows that
    // the value was refused before anything was sent.
    EXPECT_EQ(before, pupil.SlotKey(1));
    EXPECT_EQ(sent, server.Requests().size());
}

}  // namespace
}  // namespace Varnock
