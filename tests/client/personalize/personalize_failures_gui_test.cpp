// A personalization the token refuses to write: the failure box, and the
// token left with its factory PIN and no description.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "client/personalize/personalize_wizard.h"
#include "tests/client/personalize_flow_fixture.h"

namespace MasterTests {
namespace {

constexpr uint8_t kInsPutData = 0xDB;
constexpr uint8_t kInsChangeReference = 0x24;

class PersonalizeFailures : public FlowTest {};

TEST_F(PersonalizeFailures, RefusedWritesAreToldAndTheFactoryStateStays) {
    struct Row {
        const char* fault;
        uint8_t ins;
    } rows[] = {
        {"the token refuses the description", kInsPutData},
        {"the token refuses the new PIN", kInsChangeReference},
    };
    // Raised before use, so the rows get serials 41 and 42 and no two tokens share an ID.
    uint32_t serial = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A GrandMaster: no registration question before the pages.
        Testkit::TokenSimulator& sim = Factory(0x82, ++serial);
        Select(sim);
        // The refusal is set before the flow starts and names one instruction, so each row breaks
        // a different write.
        sim.RefuseNext(row.ins, 0x6581, 10);
        // The page handlers are queued in the order the wizard shows its pages, ahead of the call,
        // because PersonalizeToken returns only after the pages are done.
        Expect<Varnock::wxPersonalizePin>([](Varnock::wxPersonalizePin& page) {
            Guikit::Type(page.pinEdit, "2468");
            Guikit::Type(page.verifyPinEdit, "2468");
            Guikit::Click(page.nextButton);
        });
        Expect<Varnock::wxPersonalizePq>([](Varnock::wxPersonalizePq& page) { Guikit::Click(page.nextButton); });
        Expect<Varnock::wxPersonalizeDesc>([](Varnock::wxPersonalizeDesc& page) {
            Guikit::Type(page.fullNameEdit, "Head office");
            Guikit::Click(page.finishButton);
        });
        // Shown boxes add up over the rows, so the count before the call is what proves that
        // exactly one box was added.
        const size_t shown = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxOK});
        EXPECT_NE(client_->PersonalizeToken(), 0);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + 1);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, "Personalization Failed");
        EXPECT_EQ(box.message,
                  "There was an error while writing to the GrandMaster. Please make sure the same GrandMaster "
                  "is connected and try again.");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_FALSE(PinVerified()) << "a failed personalization forgets the credentials";
        // Each row looks at the item whose write was refused: the description after PUT DATA, the
        // PIN after the reference change.
        if (row.ins == kInsPutData) {
            EXPECT_EQ(Text(sim, Varnock::kTagDescription), "");
        } else {
            EXPECT_TRUE(PinIs(sim, kFactoryPin));
        }
        // The token is pulled out so that the next row's token is not selected with this one still
        // in a reader.
        Unplug(sim);
    }
}

}  // namespace
}  // namespace MasterTests
