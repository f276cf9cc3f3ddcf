// Pictures of the PIN prompt in its modes, written to TOLVANE_PICTURE_DIR when
// it is set (for looking at them; nothing is compared).
#include <cstdlib>

#include "testkit/sim_token_setup.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"
#include "token/card/card_connection.h"

namespace Varnock {
namespace {

// Brings the prompt into one state after another on a simulated token and saves an image of each.
// The single test changes the token's data between calls to Picture, which opens a new prompt
// every time, so the states build on each other and their order matters.
class PromptPictures : public TokenClientTest {
protected:
    void SetUp() override {
        dir_ = std::getenv("TOLVANE_PICTURE_DIR") ? std::getenv("TOLVANE_PICTURE_DIR") : "";
        // The skip returns before the base fixture's SetUp, so without a directory no client or
        // server is set up.
        if (dir_.empty()) GTEST_SKIP() << "TOLVANE_PICTURE_DIR is not set";
        TokenClientTest::SetUp();
    }
    // Waits for the expected status before saving, so a prompt still on its way to that state is
    // not what gets pictured.
    void Picture(const VaultLink& link, uint8_t rights, const std::string& status, const std::string& name) {
        wxUsbPortalPrompt prompt(nullptr, link, client_.get(), rights, 0, true);
        Guikit::RunModal(prompt, [&] {
            ExpectStatus(prompt, status);
            PumpFor(300);
            EXPECT_TRUE(Guikit::SavePicture(&prompt, dir_ + "/" + name + ".png"));
            prompt.EndModal(wxID_CANCEL);
        });
    }
    std::string dir_;
};

TEST_F(PromptPictures, Modes) {
    VaultLink hardware;
    hardware.hardware_session = 1;
    Picture(hardware, kRightPin, "Please connect a USB security token to continue.", "prompt-no-token");

    SetUpUserToken();
    user_.SetDataObject(kTagDescription, {});
    PlugUserToken();
    Picture(hardware, kRightPin, "This USB token must be personalized in order to continue.",
            "prompt-personalize");

    // The token is still plugged in from the step before; only its contents are set up anew.
    SetUpUserToken(ManagementInfo{}, {"What was the name of your first pet?", "", "Home town?"},
                   {"Rex", "", "Oslo"});
    Picture(hardware, kRightPin, "Ann", "prompt-pin");
    Picture(hardware, kRightPin | kRightAnswer, "Ann", "prompt-question");

    // With these three objects gone the same rights lead to the locked form of the question.
    for (uint32_t tag : {0x5FC503u, 0x5FC504u, 0x5FC505u}) user_.RemoveDataObject(tag);
    Picture(hardware, kRightPin | kRightAnswer, "Ann", "prompt-locked-questions");
}

}  // namespace
}  // namespace Varnock
