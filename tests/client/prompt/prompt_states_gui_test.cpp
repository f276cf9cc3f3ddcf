// The PIN prompt in each of its states as a user sees it: every control whole
// (buttons with their labels), clear of the others and of the window's edge,
// while it waits as much as once it asks for the PIN. Run under a window
// manager too (client_gui_window_manager), where the first frame of a window
// used to squeeze the prompt. With TOLVANE_PICTURE_DIR set, a picture of each
// state is written there (for looking at them; nothing is compared).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "testkit/sim_token_setup.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/geometry.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"
#include "token/card/card_connection.h"

namespace Varnock {
namespace {

class PromptStates : public TokenClientTest {
protected:
    void SetUp() override {
        TokenClientTest::SetUp();
        hardware_.hardware_session = 1;
        if (const char* dir = std::getenv("TOLVANE_PICTURE_DIR")) dir_ = dir;
    }
    // Checks the prompt as it is shown now, `name` naming the state.
    void Check(wxUsbPortalPrompt& prompt, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Guikit::RunUntil([&] { return prompt.IsShownOnScreen(); }));
        Guikit::Settle();
        std::vector<std::string> faults;
        const std::vector<wxWindow*> controls = Guikit::ShownControls(&prompt);
        Guikit::CheckSizes(controls, faults);
        Guikit::CheckNeighbours(controls, faults);
        Guikit::CheckEdges(&prompt, controls, faults);
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
        for (wxButton* button : {prompt.okButton, prompt.cancelButton}) {
            EXPECT_FALSE(button->GetLabel().empty());
        }
        if (!dir_.empty()) {
            EXPECT_TRUE(Guikit::SavePicture(&prompt, dir_ + "/prompt-" + name + ".png"));
        }
    }
    // A prompt whose status reaches `status`, checked as `name`, then cancelled.
    void CheckState(const VaultLink& link, uint8_t rights, const std::string& status,
                    const std::string& name) {
        wxUsbPortalPrompt prompt(nullptr, link, client_.get(), rights, 0, true);
        EXPECT_EQ(Guikit::RunModal(prompt,
                                   [&] {
                                       ExpectStatus(prompt, status);
                                       Check(prompt, name);
                                       Guikit::Click(prompt.cancelButton);
                                   }),
                  wxID_CANCEL);
    }
    VaultLink hardware_;
    std::string dir_;
};

TEST_F(PromptStates, EachStateShowsItsControlsWhole) {
    CheckState(hardware_, kRightPin, "Please connect a USB security token to continue.", "no-token");

    SetUpUserToken();
    user_.SetDataObject(kTagDescription, {});
    PlugUserToken();
    CheckState(hardware_, kRightPin, "This USB token must be personalized in order to continue.",
               "personalize");

    SetUpUserToken(ManagementInfo{}, {"What was the name of your first pet?", "", "Home town?"},
                   {"Rex", "", "Oslo"});
    CheckState(hardware_, kRightPin, "Ann", "pin");
    CheckState(hardware_, kRightPin | kRightAnswer, "Ann", "question");

    for (uint32_t tag : {0x5FC503u, 0x5FC504u, 0x5FC505u}) user_.RemoveDataObject(tag);
    CheckState(hardware_, kRightPin | kRightAnswer, "Ann", "locked-questions");

    CheckState(ParseVaultLink("vnv://localhost:1/"), kRightPin, "Connecting to server localhost ...",
               "connecting");
}

// "Please wait ..." while the token's server holds the management it queued,
// then "Closing, please wait ..." once Cancel waits for that to end.
TEST_F(PromptStates, WaitingStatesShowTheirButtonsWhole) {
    ManagementInfo management;
    management.managementServer = ServerText();
    SetUpUserToken(management, {"What was the name of your first pet?"}, {"Rex"});
    PlugUserToken();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> held{false};
    server_.SetHandler(0x57, [&](const Testkit::VaultTestServer::Request&) {
        held = true;
        std::unique_lock<std::mutex> lock(mutex);
        released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        Testkit::VaultTestServer::Reply reply;
        reply.close = true;
        return reply;
    });
    auto releaseServer = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    };
    ASSERT_EQ(client_->vaultClient.Connect("localhost", server_.Port(), 5000), 0);

    wxUsbPortalPrompt prompt(nullptr, hardware_, client_.get(), kRightPin | kRightAnswer, 0, true);
    EXPECT_EQ(
        Guikit::RunModal(prompt,
                         [&] {
                             if (Guikit::WaitUntil([&] { return held.load(); }, "the queued management")) {
                                 ExpectStatus(prompt, "Please wait ...");
                                 Check(prompt, "please-wait");
                                 Guikit::Click(prompt.cancelButton);
                                 EXPECT_EQ(StatusOf(prompt), "Closing, please wait ...");
                                 Check(prompt, "closing");
                             } else {
                                 Guikit::Click(prompt.cancelButton);
                             }
                             releaseServer();
                         }),
        wxID_CANCEL);
    releaseServer();
}

}  // namespace
}  // namespace Varnock
