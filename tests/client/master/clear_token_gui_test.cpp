// Clearing tokens with a Master: which question is asked, none for a blank
// token, the hardware's refusal, a token swapped in behind the question, and
// the Master pulled out.
#include <gtest/gtest.h>
#include <wx/button.h>

#include <chrono>

#include "client/master/clear_token_dialog.h"
#include "tests/client/master_fixture.h"
#include "token/master/management_info.h"
#include "token/features/piv_objects.h"

namespace MasterTests {
namespace {

using Varnock::wxClearToken;

// Target builds a simulated token without plugging it in, so each test decides when the dialog can
// see it. Cleared then reads the management data back and compares the name with the one Target
// wrote. No test relies on the dialog's own message to decide whether a token was cleared.
class ClearTokenTest : public MasterDialogTest {
protected:
    // A target with a mark that clearing takes away.
    Testkit::TokenSimulator& Target(uint32_t serial, bool personalized, bool piv, int32_t disabled = 0) {
        Testkit::TokenSimulator& sim = Blank(kOrdinaryKind, serial);
        Varnock::ManagementInfo info;
        // The value goes into modelCode, and 0 leaves clearing possible. HardwareForbidsClearing
        // passes 1 and expects the dialog to refuse.
        info.modelCode = disabled;
        info.name88 = "Old class";
        sim.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
        // The description makes the token personalized and the CHUID makes it provisioned. Both
        // can be set at once, which is how the test checks which question takes precedence.
        if (personalized) sim.SetDataObject(Varnock::kTagDescription, Bytes("Ann"));
        if (piv) sim.SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
        return sim;
    }
    // This tests for a changed name, not an empty one, so whatever clearing leaves there counts as
    // cleared.
    static bool Cleared(const Testkit::TokenSimulator& sim) { return Management(sim).name88 != "Old class"; }
    static std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
            captions.push_back(box.caption.utf8_string());
        return captions;
    }
};

TEST_F(ClearTokenTest, WhichQuestion) {
    struct Case {
        const char* name;
        bool personalized, piv;
        std::vector<int> answers;
        std::vector<std::string> captions;  // with the model's name left out
        bool cleared;
    } cases[] = {
        {"blank: no question", false, false, {wxOK}, {" Cleared"}, true},
        {"personalized with PIV data: the personalized question only",
         true,
         true,
         {wxNO},
         {"Personalized "},
         false},
        {"PIV data only", false, true, {wxYES, wxOK}, {"Provisioned ", " Cleared"}, true},
    };
    // The serial is raised before use, so the cases get tokens 21, 22 and 23, apart from the
    // Master's 10.
    uint32_t serial = 20;
    PlugMaster(0x81, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testkit::TokenSimulator& target = Target(++serial, c.personalized, c.piv);
        Plug(target);
        wxClearToken dialog(nullptr, MasterToken());
        // The record of shown boxes grows over the cases. After the first case it holds one
        // caption, so the second compares only what follows index 1.
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::RunModal(dialog, [&] {
            EXPECT_TRUE(dialog.applyButton->IsEnabled());
            if (c.personalized) PictureIfAsked(&dialog, "clear_token");
            // The answers must be in place before the click, because the boxes open inside the
            // button's handler. In the last case wxYES answers the question and wxOK dismisses the
            // notice that follows.
            Guikit::ScriptMessageBoxes(c.answers);
            Guikit::Click(dialog.applyButton);
            Guikit::Click(dialog.closeButton);
        });
        const std::vector<std::string> all = Captions();
        const std::vector<std::string> shown(all.begin() + static_cast<long>(before), all.end());
        // The counts must match before the loop indexes c.captions. This also proves that the
        // token with a description and PIV data raised one question, not two, and that No ended
        // the matter without a further box.
        ASSERT_EQ(shown.size(), c.captions.size());
        for (size_t n = 0; n < shown.size(); ++n)
            EXPECT_NE(shown[n].find(c.captions[n]), std::string::npos) << shown[n];
        EXPECT_EQ(Cleared(target), c.cleared);
        // The next case must find just its own target connected.
        Unplug(target);
    }
}

TEST_F(ClearTokenTest, HardwareForbidsClearing) {
    PlugMaster(0x81, 10);
    // The target is otherwise blank, so no question comes before the refusal and a single box is
    // expected.
    Testkit::TokenSimulator& target = Target(20, false, false, 1);
    Plug(target);
    wxClearToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_EQ(Captions(), std::vector<std::string>{"Feature Not Supported"});
    EXPECT_FALSE(Cleared(target));
}

TEST_F(ClearTokenTest, GrandMasterWaitsForAMaster) {
    PlugMaster(0x82, 10);
    // An ordinary token is connected, yet a GrandMaster does not take it as a target: the dialog
    // looks as if nothing were plugged in and Apply stays disabled.
    Plug(Target(20, false, false));
    wxClearToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Label(dialog.targetText), "Please connect a USB token...");
        EXPECT_EQ(Label(dialog.currentStatusText), "None");
        EXPECT_FALSE(dialog.applyButton->IsEnabled());
        PictureIfAsked(&dialog, "clear_token_waiting");
        Guikit::Click(dialog.closeButton);
    });
}

TEST_F(ClearTokenTest, TokenSwappedBehindTheQuestionIsNotCleared) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& first = Target(20, true, false);
    Testkit::TokenSimulator& second = Target(21, true, false);
    Plug(first);
    wxClearToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        // The call hands back the hook it replaces, which is set again after the click. The new
        // hook refers to local variables, so it must not stay installed after they are gone.
        MessageBoxHook script = SetMessageBoxHook([&](const MessageBoxRequest& box) {
            if (box.caption.StartsWith("Personalized")) {
                // The question is up for a second and a half: the token asked
                // about is swapped for another, and the poll's timer fires.
                Unplug(first);
                Plug(second);
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
                // Waiting through RunUntil instead of a plain sleep lets the dialog's timer events
                // run while the question is open.
                Guikit::RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
                return wxYES;
            }
            return wxOK;
        });
        Guikit::Click(dialog.applyButton);
        SetMessageBoxHook(script);
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_FALSE(Cleared(second)) << "a token nobody was asked about";
    EXPECT_FALSE(Cleared(first));
}

TEST_F(ClearTokenTest, MasterPulledOut) {
    PlugMaster(0x81, 10);
    Plug(Target(20, false, false));
    wxClearToken dialog(nullptr, MasterToken());
    // No button is clicked here. The dialog has to notice the missing Master and end itself, with
    // the result that asks for the operation to be repeated.
    EXPECT_EQ(Guikit::RunModal(
                  dialog, [&] { UnplugMaster(); }, 5),
              Varnock::kRepeatMasterOperation);
}

}  // namespace
}  // namespace MasterTests
