// The flash disk's commands against the simulated token.
#include <gtest/gtest.h>

#include "tests/token/feature_fixture.h"

namespace TokenTests {
namespace {

using Bytes = std::vector<uint8_t>;
using Headers = std::vector<std::string>;

class FlashCommandsTest : public FeatureFixture {
protected:
    // The flash properties are set after UseToken, so that they land on the simulator of the
    // version just chosen. A test that calls UseToken alone has no flash disk, which is how
    // RefusalsAndLimits starts.
    void UseFlashToken(int version, uint32_t capacityKib) {
        UseToken(version);
        Sim().flashPresent = true;
        Sim().flashCapacityKib = capacityKib;
    }
};

TEST_F(FlashCommandsTest, CorrectsOnlyTheFactoryLayout) {
    struct Case {
        const char* name;
        Bytes stored;  // empty: absent
        int result;
        Bytes after;
    };
    const Bytes factory = Varnock::FactoryFlashLayout();
    // One differing last byte, A9 for A8, is enough to make this another layout, so the fix has to
    // compare the stored bytes to their very end before it overwrites them.
    Bytes other = factory;
    other.back() = 0xA9;
    const Case cases[] = {
        {"factory layout corrected", factory, 0, Varnock::CorrectedFactoryFlashLayout()},
        {"another layout kept", other, 0, other},
        {"no layout: the read's result", {}, 2, {}},
    };
    for (const Case& c : cases) {
        UseFlashToken(114, 0x800000);
        if (!c.stored.empty()) token->SetDataObject(Varnock::kTagFlashLayout, c.stored);
        EXPECT_EQ(card->FixFactoryFlashLayout(), c.result) << c.name;
        // The result of DataObject goes unchecked: with no object stored, after stays empty and
        // equals the table's {}, so the last case also shows that the fix wrote nothing.
        Bytes after;
        token->DataObject(Varnock::kTagFlashLayout, after);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST_F(FlashCommandsTest, CreatesALayoutAndLabelsItFrom119) {
    struct Case {
        int version;
        std::map<uint8_t, std::string> labels;
    };
    const Case cases[] = {
        {114, {}},
        // "USB token Flash" would be 15 characters: the model name stands in.
        {119, {{1, "USB token"}, {4, "USB token"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The capacity leaves 4000 KiB behind the reserved start. The 1500 KiB asked for are cut
        // down to 1024, a whole MiB, and the second area then begins 1024 KiB after the reserved
        // start.
        UseFlashToken(c.version, Varnock::kReservedStartKib + 4000);
        Varnock::FlashState request;
        request.sizeKib = 1500;
        // Attribute 1 at zero marks type 1 as labelled, which is why version 119 is expected to
        // write label 1 beside label 4.
        request.attribute1 = 0;
        request.attribute2 = 0x11;
        request.attribute3 = 0x11;
        ASSERT_EQ(card->CreateFlashLayout(request, Varnock::kReservedStartKib), 0);
        EXPECT_EQ(request.sizeKib, 1024u);
        EXPECT_EQ(request.capacityKib, Varnock::kReservedStartKib + 4000);
        const auto layout = card->ReadFlashLayout();
        ASSERT_EQ(layout.size(), 4u);
        EXPECT_EQ(layout[3].startKib, Varnock::kReservedStartKib + 1024);
        EXPECT_EQ(Sim().volumeLabels, c.labels);

        bool moved = false;
        const Varnock::FlashState state = card->GetFlashState(&moved);
        EXPECT_EQ(state.mode, Varnock::kFlashMode0);
        EXPECT_EQ(state.sizeKib, 1024u);
        EXPECT_EQ(state.attribute2, 0x11);
        EXPECT_TRUE(moved);

        ASSERT_EQ(card->SetFlashMode(Varnock::kFlashType2), 0);
        EXPECT_EQ(card->GetFlashState().mode, Varnock::kFlashType2);
    }
}

TEST_F(FlashCommandsTest, RefusalsAndLimits) {
    UseToken(119);
    EXPECT_EQ(card->GetFlashState().mode, Varnock::kFlashNone) << "no flash disk";
    Varnock::FlashState request;
    EXPECT_NE(card->CreateFlashLayout(request, 0), 0);
    EXPECT_EQ(card->UpdateFlashAttributes(request), 2) << "no layout";

    UseFlashToken(119, 5000);
    // Clearing here keeps earlier commands out of Sent(), so the check below speaks for the two
    // refused modes alone.
    token->ClearTrace();
    EXPECT_EQ(card->SetFlashMode(0), 2);
    EXPECT_EQ(card->SetFlashMode(6), 2);
    EXPECT_TRUE(Sent().empty()) << "no command for a mode outside 1-5";
    // One KiB more than the whole disk, counted from start 0, gives result 8.
    request.sizeKib = 5001;
    EXPECT_EQ(card->CreateFlashLayout(request, 0), 8);

    // Twenty characters go in and the first 14 arrive: a long label is cut, not refused.
    ASSERT_EQ(card->SetVolumeLabel(3, "ABCDEFGHIJKLMNOPQRST"), 0);
    EXPECT_EQ(Sim().volumeLabels[3], "ABCDEFGHIJKLMN");
    UseFlashToken(114, 5000);
    EXPECT_EQ(card->SetVolumeLabel(3, "A"), 9);

    // Attributes change in place, without labels.
    token->SetDataObject(Varnock::kTagFlashLayout, Varnock::FactoryFlashLayout());
    // The request still holds the 5001 KiB refused above, yet the update succeeds on a disk of
    // 5000. Attributes 1 to 3 belong to types 2 to 4, and type 1 keeps its 0.
    request.attribute1 = 7;
    request.attribute2 = 8;
    request.attribute3 = 9;
    ASSERT_EQ(card->UpdateFlashAttributes(request), 0);
    const auto layout = card->ReadFlashLayout();
    ASSERT_EQ(layout.size(), 4u);
    EXPECT_EQ(layout[0].attribute, 0);
    EXPECT_EQ(layout[1].attribute, 7);
    EXPECT_EQ(layout[3].attribute, 9);
}

}  // namespace
}  // namespace TokenTests
