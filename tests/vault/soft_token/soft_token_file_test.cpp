// The soft-token file image: what ToFile writes and what FromFile accepts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testkit/hex.h"
#include "token/features/crypto.h"
#include "token/card/tlv.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {
namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;
using Element = std::pair<uint32_t, Bytes>;

// Builds soft-token file images by hand and checks them against the reader and writer of the
// association record. Helpers start from one list of tagged elements, drop or replace one, and
// wrap the result in an outer object followed by its SHA-256 digest. A table of such images fixes
// what is read or refused, and a sweep damages and shortens a good one. The writer is held to an
// exact byte string, then to a round trip through the reader.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

const Bytes kSecret(32, 0x11);

// 7C holding the elements, then the digest (spoiled on request), with extra
// bytes between the object and the digest.
Bytes Image(const std::vector<Element>& elements, bool good_digest = true, const Bytes& between = {}) {
    TlvBuffer record;
    for (const auto& [tag, value] : elements) record.AppendBytes(tag, value);
    record.Enclose(0x7C);
    Bytes image = record.Release();
    image.insert(image.end(), between.begin(), between.end());
    // The digest covers the object and the bytes in between, so an image with a stray byte still
    // has a matching digest and can be refused only for the stray byte itself.
    uint8_t digest[kSha256Size];
    Sha256(image.data(), image.size(), digest);
    // Flips one bit of the last digest byte and leaves the content intact, so nothing but the
    // digest check can refuse the image.
    if (!good_digest) digest[31] ^= 1;
    image.insert(image.end(), digest, digest + kSha256Size);
    return image;
}

// Holds no 0x8E element, so the port has to come from the default of 443.
std::vector<Element> Standard() {
    return {{0x89, Hex("F1 00 00 00 07")},
            {0x8A, Text("vault.example")},
            {0x8B, Text("ann@example.org")},
            {0x90, Text("Laptop")},
            {0x8C, kSecret},
            {0x8D, Hex("05")},
            {0x8F, Hex("01")}};
}

std::vector<Element> Without(uint32_t tag) {
    std::vector<Element> elements = Standard();
    std::erase_if(elements, [tag](const Element& e) { return e.first == tag; });
    return elements;
}

// The old element is removed first, so the tag occurs once even if the standard list had it. The
// new one lands at the end, which relies on the reader accepting elements in any order.
std::vector<Element> With(uint32_t tag, const Bytes& value) {
    std::vector<Element> elements = Without(tag);
    elements.emplace_back(tag, value);
    return elements;
}

// The defaults are the values of the standard elements, so a row states only what differs. For
// unreadable rows they are not compared.
struct ReadCase {
    const char* name;
    Bytes image;
    bool readable;
    int32_t port = 443;
    uint32_t counter = 5;
    const char* label = "Laptop";
};

TEST(SoftTokenFile, ReadTable) {
    std::vector<Element> reversed = Standard();
    std::reverse(reversed.begin(), reversed.end());
    std::vector<Element> unknown = Standard();
    // One unknown element sits between known ones and one comes last, so the reader must step over
    // both without losing its place.
    unknown.insert(unknown.begin() + 2, {0x91, Text("later")});
    unknown.emplace_back(0x61, Hex("0201FF"));

    // Numbers are big-endian: 20FB is 0x20 * 256 + 0xFB = 8443, and 0100 is 256. An empty value
    // counts as zero, whereas a missing counter makes the image unreadable.
    const ReadCase cases[] = {
        {"standard", Image(Standard()), true},
        {"no port reads as 443", Image(Without(0x8E)), true},
        {"port 8443", Image(With(0x8E, Hex("20FB"))), true, 8443},
        {"no label", Image(Without(0x90)), true, 443, 5, ""},
        {"empty counter is 0", Image(With(0x8D, {})), true, 443, 0},
        {"two-byte counter", Image(With(0x8D, Hex("0100"))), true, 443, 256},
        {"no version", Image(Without(0x8F)), true},
        {"version 1 with a leading zero", Image(With(0x8F, Hex("0001"))), true},
        {"any order inside", Image(reversed), true},
        {"unknown tags ignored", Image(unknown), true},
        {"version 2", Image(With(0x8F, Hex("02"))), false},
        {"version 1 beyond eight bytes", Image(With(0x8F, Hex("010000000000000001"))), false},
        {"id of 4 bytes", Image(With(0x89, Hex("F1000000"))), false},
        {"id of 6 bytes", Image(With(0x89, Hex("F10000000700"))), false},
        {"secret of 31 bytes", Image(With(0x8C, Bytes(31, 1))), false},
        {"counter of 5 bytes", Image(With(0x8D, Hex("0100000000"))), false},
        {"port of 5 bytes", Image(With(0x8E, Hex("0100000000"))), false},
        {"no id", Image(Without(0x89)), false},
        {"no host", Image(Without(0x8A)), false},
        {"no account", Image(Without(0x8B)), false},
        {"no secret", Image(Without(0x8C)), false},
        {"no counter", Image(Without(0x8D)), false},
        {"digest mismatch", Image(Standard(), false), false},
        {"stray byte before the digest", Image(Standard(), true, Hex("01")), false},
        {"digest alone", Bytes(32, 0), false},
        {"empty", {}, false},
        {"another record tag",
         [] {
             // Built by hand because the image helper always encloses in 7C. The digest is
             // correct, so the outer tag 7D is what gets this refused.
             TlvBuffer other;
             other.AppendBytes(0x89, Hex("F100000007"));
             other.Enclose(0x7D);
             Bytes image = other.Release();
             uint8_t digest[kSha256Size];
             Sha256(image.data(), image.size(), digest);
             image.insert(image.end(), digest, digest + kSha256Size);
             return image;
         }(),
         false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoftTokenAssociation record;
        ASSERT_EQ(record.FromFile(c.image), c.readable);
        EXPECT_EQ(record.loaded, c.readable ? 1 : 0);
        // Checked for refused images too: reading a file never marks the secret as confirmed or
        // the key as set.
        EXPECT_EQ(record.secret_confirmed, 0);
        EXPECT_EQ(record.key_set, 0);
        if (!c.readable) continue;
        EXPECT_EQ(FormatTokenId(record.token_id), "F1-00-00-00-07");
        EXPECT_EQ(record.host, "vault.example");
        EXPECT_EQ(record.account, "ann@example.org");
        EXPECT_EQ(record.label, c.label);
        EXPECT_EQ(Bytes(record.encrypted_secret.begin(), record.encrypted_secret.end()), kSecret);
        EXPECT_EQ(record.login_counter, c.counter);
        EXPECT_EQ(record.port, c.port);
    }
}

TEST(SoftTokenFile, AnyChangeOrTruncationIsRefused) {
    const Bytes good = Image(Standard());
    SoftTokenAssociation record;
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes changed = good;
        // One flipped bit at each position in turn, which reaches tags, lengths, values and the
        // digest itself.
        changed[i] ^= 0x40;
        EXPECT_FALSE(record.FromFile(changed)) << "byte " << i;
        // The first i bytes, from an empty image up to one byte short of the whole.
        EXPECT_FALSE(record.FromFile(Bytes(good.begin(), good.begin() + i))) << "size " << i;
    }
}

SoftTokenAssociation Sample(uint32_t counter, int32_t port) {
    SoftTokenAssociation record;
    record.token_id = TokenId{{0xF1, 0, 0, 0, 7}};
    record.host = "h";
    record.account = "a";
    record.encrypted_secret.fill(0x11);
    record.login_counter = counter;
    record.port = port;
    record.loaded = 1;
    return record;
}

// The length 3C is 60, the sum of the elements with their headers: 7 + 3 + 3 + 2 + 34 + 4 + 4 + 3.
// The unset label is still written, as 9000 with no value.
TEST(SoftTokenFile, WrittenImageIsTheFileFormat) {
    // Digest computed independently (Python hashlib).
    EXPECT_EQ(Sample(256, 8443).ToFile(),
              Hex("7C3C 8905F100000007 8A0168 8B0161 9000 8C20" + std::string(64, '1') +
                  "8D020100 8E0220FB 8F0101"
                  "B3EF64D1B645C5B6EB2B7F2C4E878930ECAE78EDCD51C31705EBCB6ADAD0E43B"));
}

TEST(SoftTokenFile, RoundTrip) {
    struct Case {
        const char* name;
        uint32_t counter;
        int32_t port;
        std::string label;
        // The counter is written without leading zero bytes: 0 takes none, 7 takes one, 0xFFFFFFFF
        // takes four.
        size_t counter_bytes;
    } const cases[] = {
        {"defaults: counter 0, port 443", 0, 443, "", 0},
        {"high counter and port", 0xFFFFFFFF, 65535, "B\xC3\xBCro", 4},
        {"long label, long-form length", 7, 1, std::string(300, 'x'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftTokenAssociation written = Sample(c.counter, c.port);
        written.label = c.label;
        const Bytes image = written.ToFile();
        // The last 32 bytes are the digest, not TLV data, and stay out of the reader's range.
        TlvReader reader(image.data(), image.size() - 32, true);
        ASSERT_TRUE(reader.Find(0x7C) && reader.Enter());
        // The port is written only when it differs from 443. The counter looked up next stands
        // before the port in the file, so the search must not merely run forward.
        EXPECT_EQ(reader.Find(0x8E), c.port != 443);
        ASSERT_TRUE(reader.Find(0x8D));
        EXPECT_EQ(reader.ValueLength(), c.counter_bytes);

        SoftTokenAssociation read;
        ASSERT_TRUE(read.FromFile(image));
        EXPECT_EQ(read.token_id, written.token_id);
        EXPECT_EQ(read.host, written.host);
        EXPECT_EQ(read.account, written.account);
        EXPECT_EQ(read.label, written.label);
        EXPECT_EQ(read.encrypted_secret, written.encrypted_secret);
        EXPECT_EQ(read.login_counter, c.counter);
        EXPECT_EQ(read.port, c.port);
    }
    EXPECT_TRUE(SoftTokenAssociation().ToFile().empty());
}

}  // namespace
}  // namespace Varnock
