// The Master operations loop on a simulated Master: the menu, the unlock
// before each operation, the operation dialogs' results (back to the menu,
// the same operation again) and the credentials kept only after a saved
// group list.
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>

#include "client/master/clear_token_dialog.h"
#include "client/master/duplicate_token_dialog.h"
#include "client/groups/group_list_dialog.h"
#include "client/master/master_menu_dialog.h"
#include "client/certificates/modify_certificates_dialog.h"
#include "client/master/modify_token_dialog.h"
#include "client/master/register_token_dialog.h"
#include "tests/client/personalize_flow_fixture.h"
#include "token/features/personalization_data.h"

namespace MasterTests {
namespace {

using Varnock::wxClearToken;
using Varnock::wxMasterMenu;
using Varnock::wxUsbPortalPrompt;

class MasterLoop : public FlowTest {
protected:
    // The Master plugged in and selected, its PIN verified in the client's handle.
    Testkit::TokenSimulator& Master() {
        Testkit::TokenSimulator& sim = PlugMaster(0x81, 10);
        // Personalized without questions: the answer right comes from the no-answer value.
        sim.SetDataObject(0x5FC503, Bytes(Varnock::kNoQuestionsText));
        sim.SetReference(Testkit::SimTokenAnswerRef(sim, 1),
                         Varnock::ReferenceCardForm(Testkit::SimTokenAnswerRef(sim, 1), kNoAnswer));
        Select(sim);
        EXPECT_EQ(client_->token.VerifyPin(kMasterPin), 0);
        return sim;
    }
};

TEST_F(MasterLoop, MenuClosedForgetsTheCredentials) {
    Master();
    Expect<wxMasterMenu>([](wxMasterMenu& menu) {
        EXPECT_EQ(menu.GetTitle(), "USB token Management Menu");
        EXPECT_EQ(menu.chosenOperation, -1);
        PictureIfAsked(&menu, "master_menu");
        Guikit::Click(menu.closeButton);
    });
    client_->RunMasterOperations(-1);
    EXPECT_FALSE(PinVerified());
}

// Every operation's dialog in turn, one PIN for all of them.
TEST_F(MasterLoop, OperationFirstThenBackToTheMenu) {
    Master();
    client_->token.ForgetCredentials();
    // Clear at once: the PIN first, no menu.
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) { EnterPin(prompt, kMasterPin); });
    Expect<wxClearToken>([](wxClearToken& dialog) { Guikit::Click(dialog.differentOperationButton); });
    Expect<wxMasterMenu>([](wxMasterMenu& menu) { Guikit::Click(menu.smartCardsButton); });
    // The PIN is still held: no prompt before the next dialog.
    Expect<Varnock::wxModifyCertificates>(
        [](Varnock::wxModifyCertificates& dialog) { Guikit::Click(dialog.differentOperationButton); });
    Expect<wxMasterMenu>([](wxMasterMenu& menu) { Guikit::Click(menu.duplicateButton); });
    Expect<Varnock::wxDuplicateToken>(
        [](Varnock::wxDuplicateToken& dialog) { Guikit::Click(dialog.differentOperationButton); });
    Expect<wxMasterMenu>([](wxMasterMenu& menu) { Guikit::Click(menu.modifyButton); });
    Expect<Varnock::wxModifyToken>(
        [](Varnock::wxModifyToken& dialog) { Guikit::Click(dialog.differentOperationButton); });
    Expect<wxMasterMenu>([](wxMasterMenu& menu) { Guikit::Click(menu.registerButton); });
    Expect<Varnock::wxRegisterToken>(
        [](Varnock::wxRegisterToken& dialog) { Guikit::Click(dialog.closeButton); });
    client_->RunMasterOperations(3);
    EXPECT_FALSE(PinVerified());
}

TEST_F(MasterLoop, MasterPulledOutUnlocksAgain) {
    Master();
    Expect<wxClearToken>([this](wxClearToken&) { UnplugMaster(); });
    Expect<wxUsbPortalPrompt>([](wxUsbPortalPrompt& prompt) {
        EXPECT_TRUE(WaitFor(
            [&] { return Label(prompt.statusText) == "Connect a Master or GrandMaster to continue."; },
            10000))
            << Label(prompt.statusText);
        Guikit::Click(prompt.cancelButton);
    });
    client_->RunMasterOperations(3);
    EXPECT_FALSE(PinVerified());
}

TEST_F(MasterLoop, SavedGroupListKeepsTheCredentials) {
    Master();
    Expect<Varnock::wxCreateGroups>([](Varnock::wxCreateGroups& dialog) { Guikit::Click(dialog.okButton); });
    client_->RunMasterOperations(4);
    EXPECT_TRUE(PinVerified());

    // The next operation asks for no PIN; its end forgets it.
    Expect<wxClearToken>([](wxClearToken& dialog) { Guikit::Click(dialog.closeButton); });
    client_->RunMasterOperations(3);
    EXPECT_FALSE(PinVerified());

    // A cancelled group list forgets it too.
    ASSERT_EQ(client_->token.VerifyPin(kMasterPin), 0);
    Expect<Varnock::wxCreateGroups>(
        [](Varnock::wxCreateGroups& dialog) { Guikit::Click(dialog.cancelButton); });
    client_->RunMasterOperations(4);
    EXPECT_FALSE(PinVerified());
}

TEST_F(MasterLoop, OperationWithoutADialogEndsTheLoop) {
    Master();
    client_->RunMasterOperations(6);
    EXPECT_FALSE(PinVerified());
}

}  // namespace
}  // namespace MasterTests
