/*
 * Checks the encoding and parsing of TLV elements, mostly with tables of hex strings and their
 * expected results. TlvBuffer appends elements at its end and wraps all it holds by writing a
 * header in front, so nested data is built from the inside out. TlvReader walks a range of bytes:
 * Next moves to an element, the getters read its value, and Enter narrows the reader to the inside
 * of a constructed one. The reader tests put much weight on truncated, overrunning and too deeply
 * nested input, which has to be refused without losing the difference between a broken range and a
 * finished one.
 */
#include "token/card/tlv.h"

#include <gtest/gtest.h>

#include "testkit/hex.h"

namespace {

using Varnock::TlvBuffer;
using Varnock::TlvReader;
using Bytes = std::vector<uint8_t>;
using Testkit::Hex;

Bytes Content(const TlvBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Size());
}

// `levels` constructed 7C elements around one primitive element.
Bytes Nested(int levels) {
    // The primitive element goes in first, because each Enclose wraps everything written so far.
    // Two levels give 7C 05 7C 03 80 01 01.
    TlvBuffer buffer;
    buffer.AppendInteger(0x80, 1);
    for (int i = 0; i < levels; ++i) buffer.Enclose(0x7C);
    return buffer.Release();
}

// Walks every element with every reader call, stepping into constructed ones.
void WalkAll(TlvReader reader) {
    std::vector<uint8_t> bytes;
    while (reader.Next()) {
        (void)reader.GetInteger();
        (void)reader.GetString();
        reader.GetBytes(bytes);
        // Enter moves the reader into the value, so a copy goes down while this one carries on
        // with the next sibling. Enter's own depth limit bounds the recursion.
        TlvReader inner = reader;
        if (inner.Enter()) WalkAll(inner);
    }
    (void)reader.Find(0x80);
    (void)reader.FindNext(0x7C);
}

// An empty expected header marks an element that cannot be encoded. A first tag byte whose low
// five bits are all set announces a second one, so 5F C5 is a tag while a lone 1F is incomplete,
// and 5A C5 has a second byte that nothing announced.
TEST(TlvHeaderTest, EncodesTagsAndEveryLengthForm) {
    struct Case {
        const char* name;
        uint32_t tag;
        size_t length;
        const char* header;
    };
    const Case cases[] = {
        {"empty value", 0x80, 0, "80 00"},
        {"largest short form", 0x80, 127, "80 7F"},
        {"81 form from 128", 0x80, 128, "80 81 80"},
        {"largest 81 form", 0x80, 255, "80 81 FF"},
        {"82 form from 256", 0x80, 256, "80 82 01 00"},
        {"largest 82 form", 0x80, 65535, "80 82 FF FF"},
        {"83 form from 65536", 0x80, 65536, "80 83 01 00 00"},
        {"largest 83 form", 0x80, 0xFFFFFF, "80 83 FF FF FF"},
        {"length beyond three bytes", 0x80, 0x1000000, ""},
        {"two-byte tag 5FC5", 0x5FC5, 1, "5F C5 01"},
        {"two-byte tag 7F49", 0x7F49, 2, "7F 49 02"},
        {"second byte not announced", 0x5AC5, 1, ""},
        {"lone 1F", 0x1F, 1, ""},
        {"lone 3F", 0x3F, 1, ""},
        {"lone FF", 0xFF, 1, ""},
        {"three-byte tag", 0x5F0101, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.header), Varnock::EncodeTlvHeader(c.tag, c.length)) << c.name;
    }
}

TEST(TlvBufferTest, AppendsIntegersAndValuesOfEveryLengthForm) {
    struct IntCase {
        uint64_t value;
        const char* bytes;
    };
    // Integers take as few big-endian bytes as they need, so 0 has an empty value and 0x0100 takes
    // two bytes.
    const IntCase ints[] = {{0, "80 00"},
                            {0xFF, "80 01 FF"},
                            {0x0100, "80 02 01 00"},
                            {~uint64_t{0}, "80 08 FF FF FF FF FF FF FF FF"}};
    for (const IntCase& c : ints) {
        TlvBuffer buffer;
        buffer.AppendInteger(0x80, c.value);
        EXPECT_EQ(Hex(c.bytes), Content(buffer)) << c.value;
    }
    struct LengthCase {
        size_t size;
        const char* header;
    };
    const LengthCase lengths[] = {
        {127, "04 7F"}, {128, "04 81 80"}, {256, "04 82 01 00"}, {65536, "04 83 01 00 00"}};
    for (const LengthCase& c : lengths) {
        const Bytes value(c.size, 0xA5);
        TlvBuffer buffer(c.size);
        buffer.AppendBytes(0x04, value);
        Bytes expected = Hex(c.header);
        expected.insert(expected.end(), value.begin(), value.end());
        EXPECT_EQ(expected, Content(buffer)) << c.size;
        EXPECT_TRUE(buffer.Valid());
    }
}

TEST(TlvBufferTest, NestsByPrependingHeaders) {
    TlvBuffer buffer;
    buffer.AppendBytes(0x89, Hex("05"));
    // Wraps only the 89 element. The two elements added next become siblings of this 7C, and the
    // 61 then encloses all three: 5 + 3 + 5 = 13 bytes, or 0D. Each of the two headers takes two
    // bytes of the headroom.
    buffer.Enclose(0x7C);
    buffer.AppendInteger(0x02, 7);
    buffer.AppendString(0x5FC5, "ab");
    buffer.Enclose(0x61);
    const Bytes expected = Hex("61 0D 7C 03 89 01 05 02 01 07 5F C5 02 61 62");
    EXPECT_EQ(expected, Content(buffer));
    EXPECT_EQ(size_t{64 - 4}, buffer.Headroom());

    buffer.DropHeadroom();
    EXPECT_EQ(expected, buffer.Bytes());
    EXPECT_EQ(size_t{0}, buffer.Headroom());
    buffer.Enclose(0x7F49);  // no headroom left: grows it
    EXPECT_EQ(Hex("7F 49 0F"), Bytes(buffer.Data(), buffer.Data() + 3));
    EXPECT_EQ(expected, Bytes(buffer.Data() + 3, buffer.Data() + buffer.Size()));
}

TEST(TlvBufferTest, DeepNestingGrowsHeadroom) {
    // Twenty 7F49 levels around 200 bytes: four-byte headers and more, far past 64 bytes.
    const Bytes payload(200, 0x3C);
    TlvBuffer buffer;
    buffer.AppendBytes(0x53, payload);
    // The content starts at 203 bytes. The first fourteen headers take four bytes each, and the
    // last six take five because the length has passed 255, which makes 86 bytes in front.
    for (int i = 0; i < 20; ++i) buffer.Enclose(0x7F49);
    buffer.DropHeadroom();
    EXPECT_EQ(buffer.Size(), buffer.Bytes().size());

    // PIV mode is needed here, since Enter refuses 7F49 in application mode. The test also needs
    // kTlvMaxDepth to be at least 20.
    TlvReader reader(buffer.Bytes(), /*pivMode=*/true);
    ASSERT_TRUE(reader.IsWellFormed());
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(reader.Next()) << i;
        ASSERT_EQ(0x7F49u, reader.Tag());
        ASSERT_TRUE(reader.Enter()) << i;
    }
    ASSERT_TRUE(reader.Find(0x53));
    Bytes value;
    reader.GetBytes(value);
    EXPECT_EQ(payload, value);
}

TEST(TlvBufferTest, UnencodableElementsAppendNothing) {
    TlvBuffer buffer;
    buffer.AppendInteger(0x80, 1);
    // A refused element leaves the earlier content as it was, and the calls themselves report
    // nothing here. Valid is where the failure shows.
    for (uint32_t tag : {0x1Fu, 0x3Fu, 0xFFu, 0x5AC5u}) buffer.AppendInteger(tag, 1);
    buffer.Enclose(0x1F);
    EXPECT_EQ(Hex("80 01 01"), Content(buffer));
    EXPECT_FALSE(buffer.Valid());
}

// Lengths longer than necessary are accepted, as in 82 00 01 for one byte. A length byte of 80
// reads as an empty value, but only when another byte follows it. After a failed Next on a new
// reader, tag and length are both 0.
TEST(TlvReaderTest, ReadsOneElement) {
    struct Case {
        const char* name;
        const char* bytes;
        bool ok;
        uint32_t tag;
        size_t length;
    };
    const Case cases[] = {
        {"short form", "80 02 01 02", true, 0x80, 2},
        {"81 form", "80 81 01 AA", true, 0x80, 1},
        {"82 form", "80 82 00 01 AA", true, 0x80, 1},
        {"83 form", "80 83 00 00 01 AA", true, 0x80, 1},
        {"84 read as 83", "80 84 00 00 01 AA", true, 0x80, 1},
        {"80 length byte then a byte", "80 80 00", true, 0x80, 0},
        {"two-byte tag", "5F C5 01 07", true, 0x5FC5, 1},
        {"value shorter than announced", "80 02 01", false, 0, 0},
        {"length byte missing", "80", false, 0, 0},
        {"long length bytes missing", "80 81", false, 0, 0},
        {"long length cut", "80 82 01", false, 0, 0},
        {"second tag byte missing", "5F", false, 0, 0},
        {"80 length byte at the end", "80 80", false, 0, 0},
        {"empty range", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Hex(c.bytes);
        TlvReader reader(bytes);
        EXPECT_EQ(c.ok, reader.Next()) << c.name;
        EXPECT_EQ(c.tag, reader.Tag()) << c.name;
        EXPECT_EQ(c.length, reader.ValueLength()) << c.name;
    }
}

TEST(TlvReaderTest, FindRestartsFindNextDoesNot) {
    const Bytes bytes = Hex("80 01 01 81 01 02 82 01 03");
    TlvReader reader(bytes);
    ASSERT_TRUE(reader.FindNext(0x81));
    EXPECT_EQ(2u, reader.GetInteger());
    // The 80 element lies before the current position, so FindNext misses it. Find starts from the
    // beginning and still works after that failed search.
    EXPECT_FALSE(reader.FindNext(0x80));
    ASSERT_TRUE(reader.Find(0x80));
    EXPECT_EQ(1u, reader.GetInteger());
    ASSERT_TRUE(reader.Find(0x82));
    EXPECT_EQ(3u, reader.GetInteger());
    EXPECT_FALSE(reader.Find(0x83));
}

// In application mode the constructed bit is not enough: 7C and 61 open, but A0 and 7F49 do not.
// In PIV mode 7F49 and AC open, while 53, which lacks the bit, stays closed. A refused Enter
// leaves the reader on the same element.
TEST(TlvReaderTest, EnterFollowsTheMode) {
    struct Case {
        const char* name;
        bool pivMode;
        const char* bytes;
        bool enters;
    };
    const Case cases[] = {
        {"application 7C", false, "7C 03 80 01 05", true},
        {"application 61", false, "61 03 80 01 05", true},
        {"application A0", false, "A0 03 80 01 05", false},
        {"application 7F49", false, "7F 49 03 80 01 05", false},
        {"application primitive", false, "80 03 80 01 05", false},
        {"PIV 7F49", true, "7F 49 03 80 01 05", true},
        {"PIV AC", true, "AC 03 80 01 05", true},
        {"PIV 53", true, "53 03 80 01 05", false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Hex(c.bytes);
        TlvReader reader(bytes, c.pivMode);
        ASSERT_TRUE(reader.Next()) << c.name;
        const uint32_t tag = reader.Tag();
        EXPECT_EQ(c.enters, reader.Enter()) << c.name;
        if (c.enters) {
            ASSERT_TRUE(reader.Next()) << c.name;
            EXPECT_EQ(5u, reader.GetInteger()) << c.name;
            EXPECT_FALSE(reader.Next()) << c.name;
        } else {
            EXPECT_EQ(tag, reader.Tag()) << c.name << ": unchanged";
            EXPECT_EQ(size_t{3}, reader.ValueLength()) << c.name << ": unchanged";
        }
    }
}

TEST(TlvReaderTest, ValueGetters) {
    TlvBuffer buffer;
    // GetString stops at 4096 characters, so 904 of these are left out.
    buffer.AppendBytes(0x80, Bytes(5000, 'x'));
    buffer.AppendBytes(0x81, Hex("01 02 03 04 05 06 07 08 09"));
    buffer.AppendBytes(0x82, Bytes());
    TlvReader reader;
    buffer.OpenReader(reader);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(std::string(4096, 'x'), reader.GetString());
    ASSERT_TRUE(reader.Next());
    // Nine bytes do not fit in 64 bits: the last eight are kept and the leading 01 drops out.
    EXPECT_EQ(0x0203040506070809u, reader.GetInteger());
    Bytes value = Hex("FF");
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(0u, reader.GetInteger());
    reader.GetBytes(value);
    EXPECT_TRUE(value.empty());
}

TEST(TlvReaderTest, OverrunningValueRefusedByEveryCall) {
    // The inner header ends exactly at the end of the outer value.
    const Bytes bytes = Hex("7C 02 89 05");
    TlvReader reader(bytes);
    EXPECT_FALSE(reader.IsWellFormed());
    // The outer element itself fits its range, so Next and Enter succeed. Inside, 89 announces
    // five bytes where none are left. AtEnd stays false after the failed calls, which lets a
    // caller tell broken data from a normal end.
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Enter());
    EXPECT_FALSE(reader.IsWellFormed());
    EXPECT_FALSE(reader.Next());
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_FALSE(reader.FindNext(0x89));
    EXPECT_FALSE(reader.Find(0x89));
    EXPECT_FALSE(reader.AtEnd());
}

TEST(TlvReaderTest, DepthIsBounded) {
    const Bytes atLimit = Nested(Varnock::kTlvMaxDepth);
    const Bytes overLimit = Nested(Varnock::kTlvMaxDepth + 1);
    EXPECT_TRUE(TlvReader(atLimit).IsWellFormed());
    EXPECT_FALSE(TlvReader(overLimit).IsWellFormed());

    TlvReader reader(overLimit);
    for (int i = 0; i < Varnock::kTlvMaxDepth; ++i) {
        ASSERT_TRUE(reader.Next()) << i;
        ASSERT_TRUE(reader.Enter()) << i;
    }
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(0x7Cu, reader.Tag());
    // Next can still read the header of the element below the limit; only stepping into it is
    // refused. IsWellFormed counts the levels already entered, so it fails here although just one
    // 7C is left around a primitive.
    EXPECT_FALSE(reader.Enter()) << "one level too deep";
    EXPECT_FALSE(reader.IsWellFormed()) << "checked from inside the deepest level";
}

// What counts as well formed depends on the mode: 7F 49 02 89 05 passes in application mode, where
// the value is not looked into, and fails in PIV mode, where 89 overruns it. Trailing bytes that
// form no whole element also fail, at the top level and inside a constructed value.
TEST(TlvReaderTest, WellFormedOnlyWhenTheRangeParsesCompletely) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool pivMode;
        bool wellFormed;
    };
    const Case cases[] = {
        {"empty", Bytes(), false, true},
        {"nested", Hex("7C 03 89 01 05"), false, true},
        {"siblings", Hex("80 01 05 61 05 80 01 06 62 00 81 00"), false, true},
        {"PIV tag not constructed in application mode", Hex("7F 49 02 89 05"), false, true},
        {"at the depth limit", Nested(Varnock::kTlvMaxDepth), false, true},
        {"inner value overruns", Hex("7C 03 89 05 05"), false, false},
        {"inner header ends at the range end", Hex("7C 02 89 05"), false, false},
        {"same in PIV mode", Hex("7F 49 02 89 05"), true, false},
        {"truncated value", Hex("80 05 01 02"), false, false},
        {"truncated long length", Hex("80 82 01"), false, false},
        {"truncated two-byte tag", Hex("5F"), false, false},
        {"over-long length", Hex("80 83 FF FF FF 00"), false, false},
        {"length beyond the outer value", Hex("7C 04 80 81 FF 00"), false, false},
        {"trailing tag byte", Hex("01 01 05 00"), false, false},
        {"trailing tag and length", Hex("01 01 05 80 82"), false, false},
        {"trailing bytes inside a constructed value", Hex("61 04 80 01 05 00 80 00"), false, false},
        {"depth over the limit", Nested(Varnock::kTlvMaxDepth + 1), false, false},
    };
    for (const Case& c : cases) {
        TlvReader reader(c.bytes, c.pivMode);
        EXPECT_EQ(c.wellFormed, reader.IsWellFormed()) << c.name;
        // Runs for the malformed rows too: the reader's calls have to come to an end on bytes that
        // IsWellFormed refuses.
        WalkAll(reader);
    }
}

}  // namespace
