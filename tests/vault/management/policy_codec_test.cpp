/*
 * Checks the byte form of management policies, both plain and sealed by a token. The plain tests
 * encode a policy and decode it again, or build element lists by hand to pin down how the decoder
 * treats missing, repeated, misplaced or wrongly sized elements, including two older layouts of a
 * duplicate's source. The sealed test wraps the same plain bytes through a fake Master and checks
 * that damage, another token or a lost connection is told apart by status.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/vault/fake_vault_token.h"
#include "tests/vault/reply_elements.h"
#include "testkit/hex.h"
#include "testkit/test_deployment.h"
#include "token/card/tlv.h"
#include "vault/management/management_policy.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;
using Varnock::ManagementPolicy;
using Varnock::ParseTokenId;
using Varnock::TokenGroup;
using VaultTest::Element;
using VaultTest::Int;

// Builds a policy object by hand, keeping the order and the repeats of the list, so that tests can
// form input the encoder would not write.
std::vector<uint8_t> Object(const std::vector<Element>& elements) {
    Varnock::TlvBuffer buffer;
    for (const Element& e : elements) buffer.AppendBytes(e.tag, e.value);
    // Comes last because it wraps what the buffer already holds into the outer 40 element.
    buffer.Enclose(0x40);
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

// Counts up from `first`, wrapping after 255. Since each byte shows its offset, a moved block is
// easy to name: bytes 58 to 110 of Filled(164, 0) equal Filled(53, 58).
std::vector<uint8_t> Filled(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

class PolicyCodecTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, Testkit::UseTestDeployment()); }
    // Built anew for each test, before SetUp runs, so groups added to it or its `gone` flag do not
    // carry over.
    VaultTest::FakeVaultToken master{ParseTokenId("81-00-00-10-00"), Varnock::kTokenKindMaster};
};

TEST_F(PolicyCodecTest, PlainEncodingRoundTrips) {
    struct Case {
        const char* name;
        std::function<void(ManagementPolicy&)> fill;
    };
    const Case cases[] = {
        {"register with limits and groups",
         [](ManagementPolicy& p) {
             p.request.type = Varnock::kOperationRegister;
             p.name = "Class 4B";
             p.pass_phrase = "open sesame";
             p.usable_until = 1900000000;
             p.max_uses = 30;
             p.request.groups = {TokenGroup{ParseTokenId("81-00-00-10-01"), "Maths", 1},
                                 TokenGroup{ParseTokenId("81-00-00-10-02"), "Art", 9}};
             p.request.fullModification = 1;
         }},
        {"modify with target, model, lock and PIV keys",
         [](ManagementPolicy& p) {
             p.policy_id = {0x03, 1, 2, 3, 4, 5};
             p.target = ParseTokenId("05-00-00-00-07");
             p.request.modelGiven = 1;
             p.request.modelCode = 4;
             p.request.modelName = "Model";
             p.request.lockGiven = 1;
             p.request.description = "Ann";
             p.request.pin = "123456";
             p.request.pivKeysGiven = 1;
             p.request.managementKey = Filled(24, 1);
             p.request.puk = Filled(8, 0x30);
         }},
        {"duplicate of a token",
         [](ManagementPolicy& p) {
             p.request.type = Varnock::kOperationDuplicate;
             p.request.sourceId = ParseTokenId("05-00-00-00-08");
             p.request.sourceBlobs = Filled(106, 0);
             p.request.sourceBlob82 = Filled(53, 7);
             p.request.sourceName88 = "Source";
         }},
        {"clear giving an identifier",
         [](ManagementPolicy& p) {
             p.request.type = Varnock::kOperationClear;
             p.request.sourceId = ParseTokenId("01-00-00-00-05");
         }},
        {"negative maximum uses", [](ManagementPolicy& p) { p.max_uses = -1; }},
    };
    for (const Case& c : cases) {
        ManagementPolicy in;
        in.request.fullModification = 1;  // modify reads a missing 16 as set
        // Runs after the flag is preset, so a case can still set its own value.
        c.fill(in);
        ManagementPolicy out;
        const auto bytes = Varnock::EncodePolicy(in);
        ASSERT_EQ(0, Varnock::DecodePolicy(bytes.data(), bytes.size(), &master, out)) << c.name;
        EXPECT_EQ(1, out.valid) << c.name;
        EXPECT_EQ(in.policy_id, out.policy_id) << c.name;
        EXPECT_EQ(in.name, out.name) << c.name;
        EXPECT_EQ(in.pass_phrase, out.pass_phrase) << c.name;
        EXPECT_EQ(in.usable_until, out.usable_until) << c.name;
        EXPECT_EQ(in.max_uses, out.max_uses) << c.name;
        EXPECT_EQ(in.target, out.target) << c.name;
        const auto& a = in.request;
        const auto& b = out.request;
        EXPECT_EQ(a.type, b.type) << c.name;
        EXPECT_EQ(a.modelGiven, b.modelGiven) << c.name;
        EXPECT_EQ(a.modelCode, b.modelCode) << c.name;
        EXPECT_EQ(a.description, b.description) << c.name;
        EXPECT_EQ(a.pin, b.pin) << c.name;
        EXPECT_EQ(a.managementKey, b.managementKey) << c.name;
        EXPECT_EQ(a.puk, b.puk) << c.name;
        EXPECT_EQ(a.fullModification, b.fullModification) << c.name;
        // Must stop the test on a mismatch, as the loop below indexes both lists by the first
        // one's size.
        ASSERT_EQ(a.groups.size(), b.groups.size()) << c.name;
        for (size_t i = 0; i < a.groups.size(); ++i) {
            EXPECT_EQ(a.groups[i].id, b.groups[i].id) << c.name;
            EXPECT_EQ(a.groups[i].name, b.groups[i].name) << c.name;
            EXPECT_EQ(a.groups[i].flags, b.groups[i].flags) << c.name;
        }
        EXPECT_EQ(a.sourceId, b.sourceId) << c.name;
        EXPECT_EQ(a.sourceBlobs, b.sourceBlobs) << c.name;
        EXPECT_EQ(a.sourceBlob82, b.sourceBlob82) << c.name;
        EXPECT_EQ(a.sourceName88, b.sourceName88) << c.name;
    }
}

// An integer of zero is written as an element without bytes, as with the type in 09. The same
// holds for 16, and an empty 16 is not the same as none: a modify that lacks it is read as
// replacing the groups.
TEST_F(PolicyCodecTest, RegisterWithoutGroupsEncodesAnEmptyReplaceFlag) {
    ManagementPolicy in;
    in.request.type = Varnock::kOperationRegister;
    EXPECT_EQ(Object({{0x04, Hex("00 00 00 00 00 00")}, {0x09, Hex("")}, {0x16, Hex("")}}),
              Varnock::EncodePolicy(in));
}

TEST_F(PolicyCodecTest, DecodingRules) {
    struct Case {
        const char* name;
        std::vector<Element> elements;
        int status;
        // Null for the rows that must fail, where no decoded content is looked at.
        std::function<void(const ManagementPolicy&)> check;
    };
    // The one group this token knows. Rows with nameless groups look for their name and flags
    // here.
    master.info.groups = {TokenGroup{ParseTokenId("81-00-00-10-01"), "Maths", 0x11}};
    const Case cases[] = {
        {"modify without 16 replaces groups",
         {{0x09, Int(2)}},
         0,
         [](const ManagementPolicy& p) { EXPECT_EQ(1, p.request.fullModification); }},
        {"register without 16 adds groups",
         {{0x09, Int(0)}},
         0,
         [](const ManagementPolicy& p) { EXPECT_EQ(0, p.request.fullModification); }},
        {"identifier of 5 bytes and target of 6 are not taken",
         {{0x04, Hex("03 00 00 00 01")}, {0x0A, Hex("05 00 00 00 00 07")}},
         0,
         [](const ManagementPolicy& p) {
             // Elements of the wrong length are passed over, not refused: decoding succeeds and
             // both identifiers stay zero.
             EXPECT_EQ(Varnock::ItemId{}, p.policy_id);
             EXPECT_EQ("00-00-00-00-00", Varnock::FormatTokenId(p.target));
         }},
        {"card-management key of 23 bytes keeps the old key",
         {{0x0D, Filled(23, 0)}},
         0,
         [](const ManagementPolicy& p) {
             // The element's presence sets the flag, but 23 bytes are not a key, so the 24 bytes
             // of 50 and up that the loop below puts in beforehand remain.
             EXPECT_EQ(1, p.request.pivKeysGiven);
             EXPECT_EQ(Filled(24, 0x50), p.request.managementKey);
         }},
        {"first occurrence counts, order free",
         {{0x05, "second"}, {0x09, Int(3)}, {0x05, "third"}},
         0,
         [](const ManagementPolicy& p) { EXPECT_EQ("second", p.name); }},
        {"nameless first group takes the token's names",
         {{0x0F, Hex("81 00 00 10 01")}, {0x15, Hex("")}, {0x0F, Hex("81 00 00 10 02")}, {0x14, "Art"}},
         0,
         [](const ManagementPolicy& p) {
             // Group 10-01 came without a name, so it takes `Maths` and 0x11 from the token in
             // place of its empty 15. Group 10-02 is unknown there and keeps `Art`; having no 15,
             // it gets flags 1.
             ASSERT_EQ(2u, p.request.groups.size());
             EXPECT_EQ("Maths", p.request.groups[0].name);
             EXPECT_EQ(0x11, p.request.groups[0].flags);
             EXPECT_EQ("Art", p.request.groups[1].name);
             EXPECT_EQ(1, p.request.groups[1].flags);
         }},
        {"group of unknown identifier keeps empty name and flags 0",
         {{0x0F, Hex("81 00 00 10 05")}, {0x15, Hex("")}},
         0,
         [](const ManagementPolicy& p) {
             // With no match in the token's list, the empty 15 stands and gives flags 0, not the 1
             // of a group without that element.
             ASSERT_EQ(1u, p.request.groups.size());
             EXPECT_EQ("", p.request.groups[0].name);
             EXPECT_EQ(0, p.request.groups[0].flags);
         }},
        {"bad 0F closes the entry, stray 14 dropped, other elements skip to the next 0F",
         {{0x0F, Hex("81 00 00 10 06")},
          {0x14, "A"},
          {0x0F, Hex("81 00")},
          {0x14, "lost"},
          {0x0F, Hex("81 00 00 10 07")},
          {0x05, "n"},
          {0x14, "skipped"},
          {0x0F, Hex("81 00 00 10 08")},
          {0x14, "C"}},
         0,
         [](const ManagementPolicy& p) {
             // 10-06 takes `A`. The two-byte 0F adds no group, and `lost` has no entry to go to.
             // 10-07 is interrupted by the 05, so `skipped` is not its name. 10-08 starts afresh
             // and takes `C`.
             ASSERT_EQ(3u, p.request.groups.size());
             EXPECT_EQ("A", p.request.groups[0].name);
             EXPECT_EQ("", p.request.groups[1].name);
             EXPECT_EQ("C", p.request.groups[2].name);
         }},
        {"source blobs without their identifier", {{0x09, Int(1)}, {0x10, Filled(106, 0)}}, 87, nullptr},
        {"source blobs of another length",
         {{0x09, Int(1)}, {0x10, Filled(107, 0)}, {0x11, Hex("05 00 00 00 01")}},
         87,
         nullptr},
        {"source identifier alone",
         {{0x09, Int(4)}, {0x11, Hex("01 00 00 00 05")}},
         0,
         [](const ManagementPolicy& p) {
             // An identifier without blobs is enough here, whereas the rows above refuse 106 bytes
             // of blobs that come without one.
             EXPECT_EQ("01-00-00-00-05", Varnock::FormatTokenId(p.request.sourceId));
         }},
        {"older token source form",
         {{0x09, Int(1)}, {0x10, Filled(164, 0)}},
         0,
         [](const ManagementPolicy& p) {
             // The older 164 bytes are an identifier of 5 and three blobs of 53, starting at 5, 58
             // and 111. Decoding swaps the first two, so the one from 58 comes first, and takes
             // the identifier from the front; hence no element 11 is needed.
             std::vector<uint8_t> blobs = Filled(53, 58);
             const auto head = Filled(53, 5);
             blobs.insert(blobs.end(), head.begin(), head.end());
             EXPECT_EQ(blobs, p.request.sourceBlobs);
             EXPECT_EQ(Filled(53, 111), p.request.sourceBlob82);
             EXPECT_EQ("00-01-02-03-04", Varnock::FormatTokenId(p.request.sourceId));
         }},
    };
    for (const Case& c : cases) {
        ManagementPolicy p;
        // Preset so that a key kept from before decoding can be told from one that was cleared.
        p.request.managementKey = Filled(24, 0x50);
        const auto bytes = Object(c.elements);
        EXPECT_EQ(c.status, Varnock::DecodePolicy(bytes.data(), bytes.size(), &master, p)) << c.name;
        // A policy that fails to decode must not be marked valid, since callers go by this flag.
        EXPECT_EQ(c.status == 0 ? 1 : 0, p.valid) << c.name;
        if (c.check) c.check(p);
    }
}

// The older Master layout is 5 bytes of identifier, three blobs of 53, 63 name fields of 32 bytes
// from 164 to 2179, and 3339 bytes of further blobs up to 5519.
TEST_F(PolicyCodecTest, OlderMasterSourceFormConverts) {
    std::vector<uint8_t> source(5519, 0);
    const Varnock::TokenId id = ParseTokenId("81-00-00-10-00");
    std::copy(id.bytes.begin(), id.bytes.end(), source.begin());
    for (size_t i = 5; i < 111; ++i)
        source[i] = static_cast<uint8_t>(i);  // blobs 83 then 84; blob 82 all zero
    const char* name = "Group two";
    // Field n belongs to the identifier n + 1 above the Master's, so group 10-02 reads field 1.
    // The nine characters are copied without a terminator; the zeros already in the vector end the
    // name.
    std::copy(name, name + 9, source.begin() + 164 + 32);  // field 1: identifier + 2
    for (size_t i = 2180; i < 5519; ++i) source[i] = 0xEE;
    // The group is given the name `old` to show that the name inside the source replaces it.
    const auto bytes = Object({{0x09, Int(1)}, {0x0F, Hex("81 00 00 10 02")}, {0x14, "old"}, {0x10, source}});
    ManagementPolicy p;
    ASSERT_EQ(0, Varnock::DecodePolicy(bytes.data(), bytes.size(), &master, p));
    // The result drops the identifier, the third blob and the names: 53 + 53 + 3339 = 3445.
    ASSERT_EQ(3445u, p.request.sourceBlobs.size());
    // The first two blobs change places, as in the form for an ordinary token, and the tail
    // follows them unchanged.
    EXPECT_TRUE(std::equal(source.begin() + 58, source.begin() + 111, p.request.sourceBlobs.begin()));
    EXPECT_TRUE(std::equal(source.begin() + 5, source.begin() + 58, p.request.sourceBlobs.begin() + 53));
    EXPECT_EQ(0xEE, p.request.sourceBlobs.back());
    // A blob of zeros counts as absent and is not passed on as 53 zero bytes.
    EXPECT_TRUE(p.request.sourceBlob82.empty());
    EXPECT_EQ("Group two", p.request.groups.at(0).name);
    EXPECT_EQ(id, p.request.sourceId);
}

// Sealing adds 121 bytes to the plain form, so sealed data that holds anything has at least 122.
// The last argument of DecodePolicyData decides whether plain data is also accepted.
TEST_F(PolicyCodecTest, SealedByTheToken) {
    ManagementPolicy in;
    in.name = "Sealed";
    in.request.type = Varnock::kOperationRegister;
    std::vector<uint8_t> sealed;
    ASSERT_EQ(0, Varnock::EncodePolicyData(master, in, sealed));
    const auto plain = Varnock::EncodePolicy(in);
    EXPECT_EQ(plain.size() + 121, sealed.size());
    EXPECT_EQ(0, master.sessions);  // the sealing session was closed

    ManagementPolicy out;
    ASSERT_EQ(0, Varnock::DecodePolicyData(master, sealed, out, true));
    EXPECT_EQ("Sealed", out.name);
    EXPECT_EQ(1, out.valid);

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool sealed_only;
        int status;
    };
    std::vector<uint8_t> damaged = sealed;
    // One flipped bit is enough; this one lies near the middle part and the next at the very end,
    // to show that both regions are covered by the check.
    damaged[89] ^= 1;
    std::vector<uint8_t> damaged_tail = sealed;
    damaged_tail.back() ^= 0x80;
    const Case cases[] = {
        {"empty", {}, false, 87},
        {"121 bytes", std::vector<uint8_t>(sealed.begin(), sealed.begin() + 121), true, 87},
        {"changed byte after offset 88", damaged, true, 87},
        {"changed last byte", damaged_tail, true, 87},
        {"plain data read as plain", plain, false, 0},
        {"plain data when only sealed is taken", plain, true, 87},
    };
    for (const Case& c : cases) {
        ManagementPolicy p;
        // The counter runs on across the cases, so each one compares with its own starting value.
        const int before = master.cipher_calls;
        EXPECT_EQ(c.status, Varnock::DecodePolicyData(master, c.data, p, c.sealed_only)) << c.name;
        // Data this short cannot be sealed, which must be settled by its length before the token
        // is asked. The plain rows come under this too if they are that short.
        if (c.data.size() < 122) {
            EXPECT_EQ(before, master.cipher_calls) << c.name << ": no token command";
        }
    }

    VaultTest::FakeVaultToken other(ParseTokenId("81-00-00-20-00"), Varnock::kTokenKindMaster);
    // Intact data from another Master gives a general failure, unlike damaged data, which gives
    // 87.
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::DecodePolicyData(other, sealed, out, true));
    // Set last, since the master answers no more commands afterwards. The encode that follows
    // writes to `sealed`, so the decode that reads it has to come first.
    master.gone = true;
    EXPECT_EQ(Varnock::kErrorNotConnected, Varnock::DecodePolicyData(master, sealed, out, true));
    EXPECT_EQ(Varnock::kErrorGenFailure, Varnock::EncodePolicyData(master, in, sealed));
}

}  // namespace
