/*
 * Checks the flash disk's data formats and rules on plain bytes and structures, with no token
 * behind them. A layout is decoded into partitions, from which the state is derived, and a request
 * is turned into new partitions that can be encoded again. Types 1 and 2 describe the first area
 * and types 3 and 4 the second, so the partitions of a pair share start and size. Attributes 1 to
 * 3 of a state or request stand for types 2 to 4, with 0xFF for a value that is absent. Sizes and
 * starts are in KiB.
 */
#include "token/features/flash_layout.h"

#include <gtest/gtest.h>

#include "testkit/hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Testkit::Hex;
using Varnock::FlashPartition;
using Varnock::FlashState;

bool Same(const FlashPartition& a, const FlashPartition& b) {
    return a.sizeKib == b.sizeKib && a.startKib == b.startKib && a.type == b.type &&
           a.attribute == b.attribute && a.code == b.code && a.labelled == b.labelled;
}

TEST(FlashLayoutTest, FactoryLayoutAndItsCorrection) {
    // A value of zero is written as an element of length 0, such as 81 00. The second area's start
    // (83) is F800, exactly the first area's size (82), because the first area starts at 0.
    const Bytes factory = Varnock::FactoryFlashLayout();
    EXPECT_EQ(factory, Hex("65 48"
                           "80 01 01 81 00 84 00 82 02 F800 83 00 86 00"
                           "80 01 02 81 01 05 84 01 01 82 02 F800 83 00 86 00"
                           "80 01 03 81 00 84 00 82 03 75C400 83 02 F800 86 01 A8"
                           "80 01 04 81 01 01 84 01 01 82 03 75C400 83 02 F800 86 01 A8"));
    const Bytes corrected = Varnock::CorrectedFactoryFlashLayout();
    // The factory bytes are 74 long, two of header and 0x48 of content. Correcting type 3 turns 81
    // 00 into 81 01 01, one byte more.
    EXPECT_EQ(corrected.size(), 75u);
    const std::vector<FlashPartition> layout = Varnock::DecodeFlashLayout(corrected);
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(layout[2].attribute, 1) << "type 3 becomes read-only";
    // Encoding has to restore the same bytes, so zeros must go back to empty elements and the
    // order of the tags must hold.
    EXPECT_EQ(Varnock::EncodeFlashLayout(layout), corrected);
}

TEST(FlashLayoutTest, DropsPartitionsOutOfOrder) {
    struct Case {
        const char* name;
        const char* content;
        // A partition counts only if its elements come as 80, 81, 84, 82, 83, 86. After a break
        // the decoder looks for the next 80, but the 80 that caused the break is not taken as a
        // new start: in the third case type 2 is lost together with type 1, and type 4 is the
        // first one read.
        std::vector<uint8_t> types;
    };
    const Case cases[] = {
        {"two in order",
         "65 1A 80 01 01 81 00 84 00 82 00 83 00 86 00 80 01 03 81 00 84 00 82 00 83 00 86 00",
         {1, 3}},
        {"first breaks order (82 before 84)",
         "65 1A 80 01 01 81 00 82 00 84 00 83 00 86 00 80 01 03 81 00 84 00 82 00 83 00 86 00",
         {3}},
        {"a stray 80 breaks the open one and is passed over",
         "65 1D 80 01 01 81 00 80 01 02 84 00 82 00 83 00 86 00 80 01 04 81 00 84 00 82 00 83 00 86 00",
         {4}},
        {"cut short", "65 07 80 01 01 81 00 84 00", {}},
        {"no 65", "80 01 01", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> types;
        for (const FlashPartition& p : Varnock::DecodeFlashLayout(Hex(c.content))) types.push_back(p.type);
        EXPECT_EQ(types, c.types) << c.name;
    }
}

TEST(FlashLayoutTest, ReadsStatusCapacityInKib) {
    struct Case {
        const char* name;
        const char* reply;
        int result;
        uint8_t mode;
        // The reported capacity is lowered by 129 if it is larger than that: 0x82 is 130 and gives
        // 1, 0x760081 gives 0x760000, while 129 itself stays, so the result does not become 0.
        uint32_t capacityKib;
    };
    const Case cases[] = {
        {"130 gives 1", "65 08 80 01 02 84 00 85 01 82", 0, 2, 1},
        {"129 stays 129", "65 08 80 01 00 84 00 85 01 81", 0, 0, 129},
        {"large", "65 0A 80 00 84 00 85 04 00 76 00 81", 0, 0, 0x760000},
        {"84 missing", "65 06 80 01 02 85 01 82", 5, 0, 0},
        {"85 missing", "65 05 80 01 02 84 00", 5, 0, 0},
        {"no 65", "80 01 02 84 00 85 01 82", 5, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t mode = 0;
        uint32_t capacity = 0;
        EXPECT_EQ(Varnock::ParseFlashStatus(Hex(c.reply), mode, capacity), c.result) << c.name;
        // The outputs are compared on success alone; the zeros in the rows with result 5 promise
        // nothing about what a failed parse leaves behind.
        if (c.result == 0) {
            EXPECT_EQ(mode, c.mode) << c.name;
            EXPECT_EQ(capacity, c.capacityKib) << c.name;
        }
    }
}

TEST(FlashLayoutTest, StateFollowsLayoutAndMode) {
    const std::vector<FlashPartition> factory = Varnock::DecodeFlashLayout(Varnock::FactoryFlashLayout());
    struct Case {
        const char* name;
        uint8_t modeByte;
        std::vector<FlashPartition> layout;
        int32_t mode;
        // Taken from types 2, 3 and 4. In the last case there is no type 2, yet attribute 1 is 0
        // and not 0xFF: a labelled type 1 stands for it, the reverse of what BuildFlashLayout does
        // with a zero attribute 1.
        uint8_t attributes[3];
        bool moved;
    };
    const Case cases[] = {
        {"factory, mode 0", 0, factory, Varnock::kFlashMode0, {5, 0, 1}, false},
        {"factory, mode 4", 4, factory, Varnock::kFlashType4, {5, 0, 1}, false},
        {"no layout, mode 2", 2, {}, Varnock::kFlashModeAbsent, {0xFF, 0xFF, 0xFF}, false},
        {"labelled type 1 alone",
         1,
         {{2048, 0x10000, 1, 0, 0, 1}},
         Varnock::kFlashType1,
         {0, 0xFF, 0xFF},
         true},
    };
    for (const Case& c : cases) {
        // Preset to the opposite of the expected value, so a call that leaves moved unwritten
        // fails.
        bool moved = !c.moved;
        const FlashState s = Varnock::FlashStateFromLayout(c.modeByte, 5000, c.layout, moved);
        EXPECT_EQ(s.mode, c.mode) << c.name;
        EXPECT_EQ(s.capacityKib, 5000u) << c.name;
        EXPECT_EQ(s.attribute1, c.attributes[0]) << c.name;
        EXPECT_EQ(s.attribute2, c.attributes[1]) << c.name;
        EXPECT_EQ(s.attribute3, c.attributes[2]) << c.name;
        EXPECT_EQ(moved, c.moved) << c.name;
    }
}

TEST(FlashLayoutTest, BuildsANewLayoutBehindTheReservedStart) {
    struct Case {
        const char* name;
        uint32_t sizeKib;
        uint8_t attributes[3];
        uint32_t capacityKib;
        int result;
        // In the first case 1500 is cut to 1024, and the 2976 KiB left of 4000 are cut to 2048.
        // With size 0 the second pair moves up to the reserved start and takes 3072. In the third
        // case 2048 KiB are left over, but attributes 2 and 3 are 0xFF and no second pair is made.
        // The size is compared before it is cut: 4001 is refused although 3072 would fit.
        std::vector<FlashPartition> expected;
    };
    // A capacity below this start needs a check of its own: the values are unsigned, so 100 minus
    // the start would wrap to a huge number and 1 KiB would seem to fit.
    const uint32_t s0 = Varnock::kReservedStartKib;
    const Case cases[] = {
        {"1500 of 4000: 1024 first, 2048 rest",
         1500,
         {5, 0, 1},
         s0 + 4000,
         0,
         {{1024, s0, 1, 0, 0, 0},
          {1024, s0, 2, 5, 0, 1},
          {2048, s0 + 1024, 3, 0, 0xA8, 0},
          {2048, s0 + 1024, 4, 1, 0xA8, 1}}},
        {"size 0: only the second area",
         0,
         {0xFF, 0, 1},
         s0 + 4000,
         0,
         {{3072, s0, 3, 0, 0xA8, 0}, {3072, s0, 4, 1, 0xA8, 1}}},
        {"attribute 1 zero: type 1 labelled too",
         2048,
         {0, 0xFF, 0xFF},
         s0 + 4096,
         0,
         {{2048, s0, 1, 0, 0, 1}, {2048, s0, 2, 0, 0, 1}}},
        {"does not fit", 4001, {5, 0, 1}, s0 + 4000, 8, {}},
        {"capacity below the reserve", 1, {5, 0, 1}, 100, 8, {}},
    };
    for (const Case& c : cases) {
        FlashState request;
        request.sizeKib = c.sizeKib;
        request.attribute1 = c.attributes[0];
        request.attribute2 = c.attributes[1];
        request.attribute3 = c.attributes[2];
        std::vector<FlashPartition> out;
        ASSERT_EQ(Varnock::BuildFlashLayout(request, c.capacityKib, s0, out), c.result) << c.name;
        // The sizes must agree before the loop indexes both vectors. For a refused request this
        // also demands that out stays empty.
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(Same(out[i], c.expected[i])) << c.name << " " << i;
        // BuildFlashLayout writes the size it really used back into the request, so the caller
        // sees the rounded value.
        if (c.result == 0) {
            EXPECT_EQ(request.sizeKib % 1024, 0u) << c.name;
        }
    }
}

TEST(FlashLayoutTest, LabelsAndModeCommands) {
    struct Case {
        const char* model;
        const char* token;
        const char* flash;
    };
    // A label holds 14 characters at most. "TwelveChars! Flash" would have 18, so the model name
    // stands alone; a name of 15 is itself too long and gives way to fixed labels. The word Token
    // is not added by length: "Brontel Token" would fit, but that model keeps its bare name.
    const Case cases[] = {
        {"Varnock", "Varnock Token", "Varnock Flash"},
        {"Brontel", "Brontel", "Brontel Flash"},
        {"TwelveChars!", "TwelveChars!", "TwelveChars!"},
        {"FifteenCharsXYZ", "USB Token", "Token Flash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Varnock::TokenVolumeLabel(c.model), c.token) << c.model;
        EXPECT_EQ(Varnock::FlashVolumeLabel(c.model), c.flash) << c.model;
    }

    // P2 is the mode less one, and P1 is 0 for mode 1 and 1 for the other sent modes listed here:
    // mode 5 gives 1 and 4. Modes 0 and 6 give no command, which is why SetFlashMode can refuse
    // them without sending.
    const struct {
        int mode;
        bool sent;
        uint8_t p1, p2;
    } modes[] = {{0, false, 0, 0}, {1, true, 0, 0}, {2, true, 1, 1}, {5, true, 1, 4}, {6, false, 0, 0}};
    for (const auto& m : modes) {
        // 0xEE is no expected parameter, so a value left unwritten shows up in the comparison.
        uint8_t p1 = 0xEE, p2 = 0xEE;
        ASSERT_EQ(Varnock::FlashModeCommand(m.mode, p1, p2), m.sent) << m.mode;
        if (m.sent) {
            EXPECT_EQ(p1, m.p1) << m.mode;
            EXPECT_EQ(p2, m.p2) << m.mode;
        }
    }
}

}  // namespace
