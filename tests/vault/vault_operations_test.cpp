// Vault items, keys, saving and histories against the test server, with a
// stand-in token.
#include <algorithm>

#include "client_fixture.h"
#include "vault_client_access.h"
#include "fake_vault_token.h"
#include "testkit/vault_server_history.h"
#include "testkit/vault_server_items.h"
#include "vault/base64url.h"
#include "vault/session/key_check.h"
#include "vault/items/vault_names.h"

namespace Varnock {
namespace {

using Testkit::VaultServerItems;
using Testkit::VaultTestServer;

// Bit 40 gives the leading 1 of an eleven-digit hexadecimal text: 2^40 + 0x2A is written
// "1000000002A", the form in which the tests name this vault to the client.
constexpr uint64_t kVault = (uint64_t{1} << 40) + 0x2A;
constexpr uint64_t kShare = (uint64_t{1} << 40) + 0x2B;

// Gives the raw bytes of an identifier text, the form in which the server's items and the saved
// requests hold it.
std::vector<uint8_t> Bytes(const char* id) {
    TokenId t = ParseTokenId(id);
    return std::vector<uint8_t>(t.bytes.begin(), t.bytes.end());
}

// Each test starts with a connected client and a server that holds two vaults: "Homework", which
// has no key until a token opens it, and "Shared", whose access list the server keeps. The fake
// tokens are passed to each call, so one connection can act for several of them.
class VaultOperations : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        items.Install(server);
        ASSERT_TRUE(server.Start());
        ASSERT_EQ(client.Connect("localhost", server.Port(), 5000), 0);
        VaultServerItems::Vault vault;
        vault.name = "Homework";
        vault.description = "Term 1";
        items.AddVault(kVault, vault);
        VaultServerItems::Vault share;
        share.name = "Shared";
        share.kind_code = 1;
        share.key_mode = 1;
        // Six bytes make an entry: five of identifier, then the access mode. This reads as tokens
        // 07 and 03 with mode 3, group 81-00-00-10-01 with mode 2, and token 04 with mode 2.
        share.members = {0x05, 0, 0, 0,    7, 3, 0x05, 0, 0, 0, 3, 3,
                         0x81, 0, 0, 0x10, 1, 2, 0x05, 0, 0, 0, 4, 2};
        items.AddVault(kShare, share);
    }

    // Gives the command bytes in the order of arrival. The connection made in SetUp adds none, so
    // a test can compare the list with just its own calls.
    std::vector<uint8_t> CommandsSent() {
        std::vector<uint8_t> commands;
        for (const auto& r : server.Requests()) commands.push_back(r.command);
        return commands;
    }

    // The server is declared before the client, so the client is destroyed first, while the server
    // still exists.
    VaultTestServer server{Own()};
    VaultServerItems items;
    VaultClient client;
    VaultTest::FakeVaultToken master{ParseTokenId("81-00-00-10-00"), kTokenKindMaster};
    VaultTest::FakeVaultToken pupil{ParseTokenId("05-00-00-00-07"), kTokenKindOrdinary};
};

TEST_F(VaultOperations, MastersListingOrder) {
    // "Maths" is also added as a member on the server below, while "Own group" is known only to
    // the token. The listing has to merge the two sources.
    master.info.groups = {TokenGroup{ParseTokenId("81-00-00-10-01"), "Maths", 1},
                          TokenGroup{ParseTokenId("81-00-00-10-03"), "Own group", 1},
                          TokenGroup{kEveryoneGroupId, "Everyone", 1}};
    const TokenId me = master.info.stored_id;
    // A policy identifier has six bytes and begins with 3, whereas a token or group identifier has
    // five.
    items.AddMember(me, {{0x03, 0, 0, 0, 0, 1}, "Policy", {}});
    items.AddMember(
        me, {Bytes("05-00-00-00-07"), "Pupil", VaultTestServer::Element(0x24, std::vector<uint8_t>{1})});
    items.AddMember(me, {Bytes("81-00-00-10-01"), "Maths", {}});
    items.AddBrandGroup(ParseTokenId("05-00-00-00-2A"), "Brand");

    std::vector<VaultItem> list;
    bool options = false;
    ASSERT_EQ(0, client.ListItems(master, list, "", 0, &options));
    EXPECT_TRUE(options);
    std::vector<std::string> ids;
    for (const VaultItem& item : list) ids.push_back(item.id_text);
    // The server's members come first in the order they were added, then the two vaults, then the
    // brand group, and last the token's own groups not yet listed. "Maths" therefore appears once,
    // and the Everyone group not at all.
    EXPECT_EQ((std::vector<std::string>{"03-00-00-00-00-01", "05-00-00-00-07", "81-00-00-10-01",
                                        "1000000002A", "1000000002B", "05-00-00-00-2A", "81-00-00-10-03"}),
              ids);
    EXPECT_EQ("Token Group", list.back().kind_text);

    // The request count shows that the refusal is made by the client: nothing is sent for this
    // identifier.
    const size_t before = server.Requests().size();
    EXPECT_EQ(kErrorAccessDenied, client.ListItems(master, list, "00-00-00-00-09", 0, nullptr));
    EXPECT_EQ(before, server.Requests().size());
}

TEST_F(VaultOperations, OpeningAVaultWithoutKeyCreatesOne) {
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002A"));
    // Properties with and without the address, the missing key, its creation, the key again.
    EXPECT_EQ((std::vector<uint8_t>{0x47, 0x47, 0x45, 0x46, 0x45}), CommandsSent());
    EXPECT_EQ("1000000002A", client.GetSessionInfo().open_vault_id);
    // The token that creates the key gets mode 3 on the vault, the mode that also marks it in the
    // stored list.
    EXPECT_EQ(3, client.GetSessionInfo().vault_access_mode);
    // Stops the test here if no key was loaded, because the lines below read the key's bytes.
    ASSERT_TRUE(VaultClientTestAccess::Session(client).key_loaded);

    // The identifier the client sends is the stored one under the key's
    // key stream, never the stored one itself.
    const auto stored = items.GetVault(kVault);
    VaultKeySettings settings;
    ASSERT_EQ(0, ReadVaultKeySettings(settings));
    uint64_t check = 0;
    // Works the check identifier out again from the loaded key and the server's stored identifier.
    // The same number must be in the session and in the server's record, which ties both to this
    // key.
    ASSERT_TRUE(KeyCheckId(VaultClientTestAccess::Session(client).vault_key.data(), settings, stored.stored_id, check));
    EXPECT_EQ(check, VaultClientTestAccess::Session(client).vault_key_id);
    EXPECT_EQ(check, stored.check_id);
    EXPECT_NE(stored.stored_id, check);

    std::string name, description;
    uint64_t capacity = 0, id = 0;
    {
        // GetVaultInfo is called with the session lock already held, unlike OpenVault. The block
        // ends the guard before the later calls that run without it.
        StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(0, client.GetVaultInfo(&name, &description, &capacity, nullptr, &id));
    }
    EXPECT_EQ("Homework", name);
    EXPECT_EQ("Term 1", description);
    EXPECT_EQ(kVault, id);
    // The last request is the one GetVaultInfo sent. Its element 0x03 must carry the check
    // identifier, although the caller got kVault back as the identifier.
    Testkit::VaultTestServer::Request info = server.Requests().back();
    TlvReader reader(info.content, false);
    ASSERT_TRUE(reader.Find(0x03));
    EXPECT_EQ(check, reader.GetInteger());

    // A second token of no listed group cannot open it, and the failed open
    // leaves nothing of the vault opened before: no key, identifier or mode.
    VaultTest::FakeVaultToken stranger(ParseTokenId("05-00-00-00-08"));
    EXPECT_EQ(kErrorAccessDenied, client.OpenVault(stranger, "1000000002A"));
    EXPECT_EQ("", client.GetSessionInfo().open_vault_id);
    EXPECT_EQ(0, client.GetSessionInfo().vault_access_mode);
    EXPECT_FALSE(VaultClientTestAccess::Session(client).key_loaded);
    EXPECT_EQ(0u, VaultClientTestAccess::Session(client).vault_key_id);
    // Looks at the bytes themselves, because a cleared key_loaded flag would not show that the key
    // was wiped. An emptied buffer passes too.
    const Platform::SecureBytes& key = VaultClientTestAccess::Session(client).vault_key;
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(VaultOperations, VaultIdTextsAreCheckedBeforeSending) {
    std::vector<TokenId> members;
    // The first text has eleven digits but begins with 2, and the second begins with 1 but has ten
    // digits. Both fail in the client, so the server sees no request.
    for (const char* text : {"2000000002A", "100000002A"}) {
        EXPECT_EQ(kErrorFileNotFound, client.GetItemProperties(text, members, 0, nullptr, nullptr)) << text;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(VaultOperations, AccessListOfAKeyRecord) {
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002A"));
    // The middle entry has mode 0, which means no access. It is accepted in the call but dropped
    // from what is stored.
    const std::vector<MemberEntryBytes> list = {{ParseTokenId("81-00-00-10-01"), 1},
                                                {ParseTokenId("81-00-00-10-02"), 0},
                                                {ParseTokenId("81-00-00-10-03"), 2}};
    ASSERT_EQ(0, client.SetVaultAccessList(pupil, list, false));
    // Changing the list stores the key record again, and the vault must stay open and usable
    // afterwards.
    EXPECT_TRUE(VaultClientTestAccess::Session(client).key_loaded);
    std::vector<MemberEntryBytes> read;
    TokenId owner;
    ASSERT_EQ(0, client.GetVaultAccessList(read, &owner));
    // Only the groups come back in the list; the owner is returned apart from them.
    EXPECT_EQ((std::vector<MemberEntryBytes>{list[0], list[2]}), read);
    EXPECT_EQ(pupil.info.stored_id, owner);
    const auto stored = items.GetVault(kVault);
    // The stored form puts the owner first with mode 3, then the two groups with modes 1 and 2,
    // six bytes each.
    EXPECT_EQ((std::vector<uint8_t>{0x05, 0, 0, 0, 7, 3, 0x81, 0, 0, 0x10, 1, 1, 0x81, 0, 0, 0x10, 3, 2}),
              stored.members);

    // 33 groups: refused before anything is stored.
    std::vector<MemberEntryBytes> many;
    for (uint8_t i = 1; i <= 33; ++i) many.push_back({MakeTokenId(0x1000 + i, 0x81), 2});
    const size_t before = server.Requests().size();
    EXPECT_EQ(kErrorGenFailure, client.SetVaultAccessList(pupil, many, false));
    // 0x46 is the command that stored the key when the vault was opened above. Other requests may
    // be sent before the refusal, but not this one, so the old record stays as it was.
    for (size_t i = before; i < server.Requests().size(); ++i) EXPECT_NE(0x46, server.Requests()[i].command);
}

TEST_F(VaultOperations, ServerKeptAccessList) {
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002B"));
    // The mode stays 0 although the server's list gives this token mode 3: for a vault of this
    // kind the session does not take it from a key record.
    EXPECT_EQ(0, client.GetSessionInfo().vault_access_mode);
    std::string plain;
    {
        StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(0, client.DecryptVaultName(plain, "\\docs\\a.txt"));
    }
    EXPECT_EQ("\\docs\\a.txt", plain);  // names of a share are plain
    std::vector<MemberEntryBytes> read;
    TokenId owner;
    ASSERT_EQ(0, client.GetVaultAccessList(read, &owner));
    // Of the four entries set up, only the group is returned. Token 04 has the same mode 2 but is
    // left out.
    EXPECT_EQ((std::vector<MemberEntryBytes>{{ParseTokenId("81-00-00-10-01"), 2}}), read);
    // The owner comes from an entry with mode 3, here token 03 and not the token that opened the
    // vault.
    EXPECT_EQ("05-00-00-00-03", FormatTokenId(owner));
}

TEST_F(VaultOperations, SavingPoliciesAndItems) {
    VaultItem item;
    item.item_type = kItemPolicy;
    EXPECT_EQ(kErrorInvalidParameter, client.SaveItem(master, item, nullptr, nullptr));  // no name
    item.name = "Class 4B";
    ManagementPolicy policy;
    policy.name = "Class 4B";
    policy.request.type = kOperationRegister;
    policy.pass_phrase = "pass";
    ASSERT_EQ(0, client.SaveItem(master, item, &policy, nullptr));
    // A new policy is sent with number 0, as the next line shows, and the number the server
    // assigned is written back into the item. Later calls can then use item.id_text at once.
    EXPECT_EQ("03-00-00-00-00-01", item.id_text);
    EXPECT_EQ((std::vector<uint8_t>{0x03, 0, 0, 0, 0, 0}), items.Saves().back().id);

    std::string name;
    ManagementPolicy read;
    // Reads the policy back through the client, so the pass phrase and the operation type are
    // checked through both encoding and decoding.
    ASSERT_EQ(0, client.GetPolicy(master, item.id_text, name, read));
    EXPECT_EQ("Class 4B", name);
    EXPECT_EQ("pass", read.pass_phrase);
    EXPECT_EQ(kOperationRegister, read.request.type);

    // A save for a token needs an identifier the server knows. The group at the end of this test
    // is not added this way, and its save fails with kErrorFileNotFound.
    items.AddKnownId(ParseTokenId("05-00-00-00-07"));
    VaultItem token;
    token.item_type = kItemToken;
    token.id_text = "05-00-00-00-07";
    token.name = "Ann";
    token.member_text_a = "ann@example.org";
    // An empty list is passed, not a null pointer. It still adds no element 0x09 to the request,
    // as the count below shows.
    const std::vector<TokenId> none;
    ASSERT_EQ(0, client.SaveItem(master, token, nullptr, &none));
    auto save = items.Saves().back();
    EXPECT_EQ(Bytes("05-00-00-00-07"), save.id);
    EXPECT_EQ(0u, save.elements.count(0x09));
    EXPECT_EQ(1u, save.elements.count(0x0A));

    VaultItem group;
    group.item_type = kItemTokenGroup;
    group.id_text = "81-00-00-10-09";
    group.name = "New group";
    EXPECT_EQ(kErrorFileNotFound, client.SaveItem(master, group, nullptr, nullptr));
}

TEST_F(VaultOperations, ATokenItemsContactBlockAndDuplicatesByName) {
    // Builds the block as the server sends it: 0x22 is the blocked flag, each 0x23 is one
    // duplicate with five identifier bytes and its own flag, 0x26 is the e-mail text and 0x27 the
    // telephone text.
    std::vector<uint8_t> extra;
    for (const auto& element :
         {VaultTestServer::Element(0x22, std::vector<uint8_t>{1}),
          VaultTestServer::Element(0x23, std::vector<uint8_t>{0x05, 0, 0, 0, 0x08, 0}),
          VaultTestServer::Element(0x23, std::vector<uint8_t>{0x05, 0, 0, 0, 0x09, 1}),
          VaultTestServer::Element(0x26, std::string("ann@example.org")),
          VaultTestServer::Element(0x27, std::string("555-0100"))})
        extra.insert(extra.end(), element.begin(), element.end());
    items.AddMember(master.info.stored_id, {Bytes("05-00-00-00-07"), "Ann", extra});
    items.AddKnownId(ParseTokenId("05-00-00-00-07"));

    std::vector<VaultItem> list;
    ASSERT_EQ(0, client.ListItems(master, list, "", 0, nullptr));
    auto found = std::find_if(list.begin(), list.end(),
                              [](const VaultItem& i) { return i.id_text == "05-00-00-00-07"; });
    ASSERT_NE(found, list.end());
    // Works on a copy, so the changes below do not touch the listing.
    VaultItem item = *found;
    EXPECT_EQ("ann@example.org", item.EmailText());
    EXPECT_EQ("555-0100", item.TelephoneText());
    EXPECT_EQ(1, item.BlockedFlag());
    // This is a separate vector. A change to it reaches the item only through SetDuplicateMembers.
    auto members = item.DuplicateMembers();
    ASSERT_EQ(2u, members.size());
    EXPECT_EQ("05-00-00-00-08", FormatTokenId(members[0].id));
    EXPECT_EQ(0, members[0].blocked);
    EXPECT_EQ("05-00-00-00-09", FormatTokenId(members[1].id));
    EXPECT_EQ(1, members[1].blocked);

    // Block the first duplicate, unblock the set, new address: what is saved.
    members[0].blocked = 1;
    item.SetDuplicateMembers(members);
    item.SetBlockedFlag(0);
    item.SetEmailText("ann@school.example");
    ASSERT_EQ(0, client.SaveItem(master, item, nullptr, nullptr));
    const auto save = items.Saves().back();
    // The request uses other tags than the listing: duplicates move from 0x23 to 0x07, the flag
    // from 0x22 to 0x06, the e-mail text from 0x26 to 0x0A and the telephone text from 0x27 to
    // 0x0B.
    ASSERT_EQ(1u, save.elements.count(0x07));
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{{0x05, 0, 0, 0, 0x08, 1}, {0x05, 0, 0, 0, 0x09, 1}}),
              save.elements.at(0x07));
    ASSERT_EQ(1u, save.elements.count(0x06));
    EXPECT_EQ(std::vector<uint8_t>{}, save.elements.at(0x06).front()) << "0 is an empty integer";
    // A tag can occur more than once, so its values are a list. This wraps one text as a list with
    // a single value.
    auto text = [](const std::string& t) { return std::vector<std::vector<uint8_t>>{{t.begin(), t.end()}}; };
    EXPECT_EQ(text("ann@school.example"), save.elements.at(0x0A));
    // The telephone text was not changed, yet it is sent again with the rest of the block.
    EXPECT_EQ(text("555-0100"), save.elements.at(0x0B));
}

TEST_F(VaultOperations, RenamingTheOpenVault) {
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002B"));
    // Names that look like identifiers are refused. This one has the form of a vault identifier,
    // eleven digits beginning with 10, and the next has the form of a policy identifier. No such
    // items need to exist. "11ABCDEF012" differs in its second digit and is accepted.
    EXPECT_EQ(kErrorAlreadyExists, client.SetVaultNameAndDescription("10ABCDEF012", ""));
    EXPECT_EQ(kErrorAlreadyExists, client.SetVaultNameAndDescription("01-02-03-04-05-06", ""));
    ASSERT_EQ(0, client.SetVaultNameAndDescription("11ABCDEF012", ""));
    const auto request = server.Requests().back();
    TlvReader reader(request.content, false);
    EXPECT_TRUE(reader.Find(0x04));
    // The empty description is left out of the request, not sent as an empty element.
    EXPECT_FALSE(reader.Find(0x05));
    EXPECT_EQ("11ABCDEF012", items.GetVault(kShare).name);
}

TEST_F(VaultOperations, HistoriesStopAtTheirLimits) {
    // Both lengths lie above the client's limits. The calls still succeed and return 1000 sessions
    // and 500 log entries.
    items.SetHistoryLengths(1200, 600);
    std::vector<VaultAccessRecord> sessions;
    const TokenId token = ParseTokenId("05-00-00-00-01");
    ASSERT_EQ(0, client.ListAccessSessions(sessions, &token, false));
    ASSERT_EQ(1000u, sessions.size());
    EXPECT_EQ("Ann", sessions[0].token_name);
    EXPECT_EQ("Ben", sessions[999].token_name);
    EXPECT_EQ("N/A", sessions[0].vault_name);

    std::vector<ManagementLogEntry> log;
    {
        StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(0, client.ListManagementLog(log));
    }
    EXPECT_EQ(500u, log.size());
}

// With a history, the server answers what its clients just did: a token's
// login and its opening of a vault in the token's access history, the
// opening alone in the vault's, a policy's save in the management log; a
// connection that never logged in leaves no trace.
TEST_F(VaultOperations, RecordedHistoriesShowWhatClientsDid) {
    // A local object that the server's items use through a pointer. The last line of the test
    // takes it away again, because items belongs to the fixture and outlives it.
    Testkit::ServerHistory history;
    items.UseHistory(&history);
    const TokenId token = ParseTokenId("05-00-00-00-07");
    history.NameToken(token, "Pupil");
    std::vector<VaultAccessRecord> sessions;
    ASSERT_EQ(0, client.ListAccessSessions(sessions, &token, false));
    EXPECT_TRUE(sessions.empty());
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002B"));  // before any login: not recorded
    // Ties the token to the connection that carried the last request. Only what this connection
    // does from here on is recorded under the token.
    history.RecordLogin(server.Requests().back().connection, token);
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002A"));

    ASSERT_EQ(0, client.ListAccessSessions(sessions, &token, false));
    // The login has no vault and reads "N/A", and the opening names "Homework". The share opened
    // before the login is missing.
    ASSERT_EQ(2u, sessions.size());
    EXPECT_EQ("Pupil", sessions[0].token_name);
    EXPECT_EQ("N/A", sessions[0].vault_name);
    EXPECT_EQ("Homework", sessions[1].vault_name);
    EXPECT_LT(sessions[0].session_id, sessions[1].session_id);
    {
        StateLockGuard lock(client.SessionLock());
        // With no token given, the call is about the open vault, so the login drops out and one
        // entry is left.
        ASSERT_EQ(0, client.FetchAccessSessions(sessions, nullptr, false));  // the open vault's
    }
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ(token, sessions[0].token);
    const TokenId group = ParseTokenId("81-00-00-10-01");
    // The same call for a group gives an empty list, which also shows that the entry left in
    // sessions by the call before is cleared.
    ASSERT_EQ(0, client.ListAccessSessions(sessions, &group, true));
    EXPECT_TRUE(sessions.empty());

    VaultItem item;
    item.item_type = kItemPolicy;
    item.name = "Class 4B";
    ManagementPolicy policy;
    policy.name = "Class 4B";
    policy.request.type = kOperationRegister;
    // The save is made with the master token, but the log names the pupil's: the server goes by
    // the login recorded for the connection, not by the token passed to the client.
    ASSERT_EQ(0, client.SaveItem(master, item, &policy, nullptr));
    std::vector<ManagementLogEntry> log;
    {
        StateLockGuard lock(client.SessionLock());
        ASSERT_EQ(0, client.ListManagementLog(log));
    }
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Class 4B", log[0].name);
    EXPECT_EQ(token, log[0].token) << "the connection's login did it";
    items.UseHistory(nullptr);
}

TEST_F(VaultOperations, SessionActionsAreDecryptedAndFolded) {
    ASSERT_EQ(0, client.OpenVault(pupil, "1000000002A"));
    VaultKeySettings settings;
    ASSERT_EQ(0, ReadVaultKeySettings(settings));
    // Points into the session's own key, so it is valid only while this vault stays open.
    const uint8_t* key = VaultClientTestAccess::Session(client).vault_key.data();
    // The backslash stays plain and only the name after it is encrypted, so the client has to take
    // the path apart before it can decipher it.
    const std::string x = "\\" + EncryptVaultName("a.txt", key, settings);
    const std::string xt = "\\" + EncryptVaultName("a.txt~ZR.TMP", key, settings);
    // A name whose first byte deciphers to anything but the marker: flipping that byte of
    // the cipher text does so whatever the vault's key is.
    uint8_t bytes[64];
    const std::string stored = x.substr(1);
    // The leading backslash was cut off above, since only the name is Base64url text. The decoded
    // length n is needed to encode the same bytes again after the change.
    const size_t n = Base64UrlDecode(bytes, sizeof bytes, stored, stored.size());
    bytes[0] ^= 0xFF;
    const std::string garbled = "...\\" + Base64UrlEncode(bytes, n);
    // The nine actions give three records. The first seven, on the file and its temporary name,
    // fold into one "Updated" for a.txt. The other two have different paths and stay on their own.
    items.SetSessionActions(
        {{3, x}, {7, x}, {8, xt}, {4, xt}, {5, xt}, {6, xt}, {8, x}, {2, garbled}, {2, "..." + x}});
    std::vector<SessionActionRecord> actions;
    ASSERT_EQ(0, client.ListSessionActions(42, actions));
    ASSERT_EQ(3u, actions.size());
    EXPECT_EQ("\\a.txt", actions[0].path);
    EXPECT_EQ("Updated", actions[0].action_text);
    EXPECT_EQ(1000u, actions[0].time);
    // A name that cannot be deciphered replaces the whole path, so the leading dots are gone too.
    // In the next record the name is good and the dots are kept.
    EXPECT_EQ("Unknown", actions[1].path);
    EXPECT_EQ("...\\a.txt", actions[2].path);
}

}  // namespace
}  // namespace Varnock
