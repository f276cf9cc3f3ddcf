// Failures of the policy request and the remote manager: the fault the test
// server or a simulated token injects, what the user is shown, and what stays
// as it was. (A refused request is in remote_management_gui_test.)
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>

#include "client/policy/policy_editor_dialog.h"
#include "client/policy/policy_request_dialog.h"
#include "client/policy/remote_management_texts.h"
#include "client/prompt/usb_portal_prompt.h"
#include "testkit/loopback_listener.h"
#include "tests/client/remote_fixture.h"
#include "token/text.h"
#include "vault/management/remote_messages.h"

namespace Varnock {
namespace {

constexpr uint8_t kInsPutData = 0xDB;

// A server that takes the connection and never greets: the client's connect
// waits until it gives up or the server lets go (then every connection is
// closed at once).
class SilentServer {
public:
    SilentServer() {
        EXPECT_TRUE(listener_.Start([this](int fd) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (released_) return;
                held_ = fd;
            }
            uint8_t sink[256];
            while (::recv(fd, sink, sizeof(sink), 0) > 0) {
            }
            clientLeft_ = true;
        }));
    }
    int Port() const { return listener_.Port(); }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        if (held_ >= 0) ::shutdown(held_, SHUT_RDWR);
    }

    // While the connect is held, the dialog's thread serves events (so its
    // windows and those behind it repaint).
    void ExpectServedWhileConnecting(wxDialog& dialog, wxStaticText* status) {
        ASSERT_TRUE(Guikit::WaitUntil([&] { return listener_.Accepted() >= 1; }, "the connection"));
        bool served = false;
        dialog.CallAfter([&] { served = true; });
        Guikit::WaitUntil([&] { return served; }, "an event served");
        EXPECT_FALSE(clientLeft_) << "the event waited for the connect to end";
        EXPECT_EQ("Connecting to server...", StatusLineText(status).ToStdString(wxConvUTF8));
        EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    }

private:
    std::mutex mutex_;
    bool released_ = false;
    int held_ = -1;
    std::atomic<bool> clientLeft_{false};
    Testkit::LoopbackListener listener_;
};

// The connection takes no command the server could refuse: the server is down.
TEST_F(RemoteManagementTest, AServerDownIsToldAsAFailedConnection) {
    PlugPupil();
    const std::string id = SavePolicy(Register("Art class"));
    VaultLink link = Link("/" + id + "/");
    server_.Stop();
    Guikit::ScriptMessageBoxes({wxOK});
    {
        wxPolicyRequest dialog(nullptr, &link, client_.get());
        EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(dialog, [] {}));
    }
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
    EXPECT_EQ(box.caption, "Operation Failed");
    EXPECT_TRUE(box.message.StartsWith("Failed to connect to server.")) << box.message;
    EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
    EXPECT_FALSE(PupilRegistered());
}

TEST_F(RemoteManagementTest, TheRequestServesEventsWhileItConnects) {
    VaultLink link = Link("/" + SavePolicy(Register("Art class")) + "/");
    SilentServer silent;
    link.port = silent.Port();
    pcsc_.RemoveReader(0);  // the Master: the other computer's
    Guikit::ScriptMessageBoxes({wxOK});
    wxPolicyRequest dialog(nullptr, &link, client_.get());
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(dialog, [&] {
                  // Plugged once the dialog waits for it: its next tick connects.
                  PlugPupil();
                  silent.ExpectServedWhileConnecting(dialog, dialog.statusText);
                  silent.Release();  // the connect fails, and is told
              }));
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_TRUE(Guikit::ShownMessageBoxes()[0].message.StartsWith("Failed to connect to server."));
}

TEST_F(RemoteManagerTest, TheManagerServesEventsWhileItConnects) {
    SilentServer silent;
    Guikit::OnNextModal([&](wxDialog& shown) {
        auto& manager = dynamic_cast<wxRemoteManager&>(shown);
        silent.ExpectServedWhileConnecting(manager, manager.statusText);
        EXPECT_FALSE(manager.newPolicyButton->IsEnabled()) << "the editor shares the connection";
        silent.Release();
        Close(manager);
    });
    client_->RunRemoteManager("localhost", silent.Port());
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

TEST_F(RemoteManagerTest, AFailedApplyIsToldAndWaitingGoesOn) {
    const std::string id = SavePolicy(Register("Art class"));
    // The pupil's token refuses every write the Master sends it.
    pupil_.RefuseNext(kInsPutData, 0x6581, 20);
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    RunManager([&](wxRemoteManager& manager) {
        WaitForStatus(manager, WaitingForTokensStatus());
        PupilRequests(id);
        Guikit::WaitUntil([] { return Guikit::ShownMessageBoxes().size() == 2; }, "the failure box");
        WaitForStatus(manager, WaitingForTokensStatus());
        EXPECT_TRUE(manager.IsModal()) << "waiting goes on";
        Close(manager);
    });
    side_.Join();
    ASSERT_EQ(2u, Guikit::ShownMessageBoxes().size());
    const MessageBoxRequest& box = Guikit::ShownMessageBoxes()[1];
    EXPECT_EQ("Management Operation Failed", box.caption);
    EXPECT_EQ(ApplyFailedText(kPupil), box.message.ToStdWstring());
    EXPECT_EQ(wxOK | wxICON_EXCLAMATION, box.style);
    EXPECT_FALSE(PupilRegistered());
}

TEST_F(RemoteManagerTest, ARefusedMasterUnlockClosesTheManager) {
    client_->token.ForgetCredentials();
    const size_t requests = server_.Requests().size();
    Guikit::OnNextModal([](wxDialog&) {});  // the manager: it closes itself
    Guikit::OnNextModal([](wxDialog& shown) { Guikit::Click(CurrentPrompt(shown).cancelButton); });
    EXPECT_EQ(kCancelledByUser, client_->RunRemoteManager("localhost", server_.Port()));
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(server_.Requests().size(), requests) << "nothing was sent";
}

TEST_F(RemoteManagerTest, NewPolicyHoldsTheRequestsUntilTheEditorCloses) {
    const std::string id = SavePolicy(Register("Art class"));
    Guikit::ScriptMessageBoxes({wxNO});
    RunManager([&](wxRemoteManager& manager) {
        WaitForStatus(manager, WaitingForTokensStatus());
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto* editor = Guikit::ShownAs<wxPoProperties>(shown);
            if (editor == nullptr) return;
            // A pupil asks while the editor is open: the worker fetches the
            // request, but the paused timer asks nothing.
            PupilRequests(id);
            Guikit::WaitUntil(
                [&] {
                    for (const auto& request : server_.Requests())
                        if (request.command == kCommandTokenSide) return true;
                    return false;
                },
                "the pupil's request");
            PumpFor(1500);  // the worker's fetch, and fifteen of the timer's steps
            EXPECT_TRUE(Guikit::ShownMessageBoxes().empty()) << "asked while the editor was open";
            Guikit::Click(editor->cancelButton);
        });
        Guikit::Click(manager.newPolicyButton);
        Guikit::WaitUntil([] { return Guikit::ShownMessageBoxes().size() == 1; }, "the question");
        Close(manager);
    });
    EXPECT_EQ("Pending Management Operation", Guikit::ShownMessageBoxes().at(0).caption);
    side_.Join();
    EXPECT_FALSE(PupilRegistered());
}

}  // namespace
}  // namespace Varnock
