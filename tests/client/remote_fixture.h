// Remote management end to end: two simulated tokens on one computer, the
// test server's meeting point, one side a dialog and the other a thread
// calling the vault client as the other computer would. The pupil's token
// has a kind byte above the Master's so that a search for the first token of
// any kind finds it first.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "client/policy/remote_manager_dialog.h"
#include "client/status_line.h"
#include "policy_fixture.h"
#include "token/text.h"

namespace Varnock {

inline const TokenId kPupil = ParseTokenId("92-00-00-00-07");
inline const TokenGroup kArt = {ParseTokenId("81-00-00-10-01"), "Art", 1};
inline const TokenGroup kMusic = {ParseTokenId("81-00-00-10-02"), "Music", 1};

// A thread with a stop flag, joined when it goes.
class Side {
public:
    ~Side() { Join(); }
    void Run(std::function<void(const std::atomic<bool>& stop)> body) {
        thread_ = std::thread([this, body] {
            body(stop_);
            done_ = true;
        });
    }
    void Join() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class RemoteManagementTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        PlugMaster({kArt, kMusic});
        // The pupil's token as issued: blank.
        pupil_.SetDataObject(kTagManagementInfo, EncodeManagementInfo(ManagementInfo{}));
        pupil_.SetDataObject(kTagFirstGroupList, EncodeGroupList(GroupList{}));
        pupil_.SetDataObject(kTagSecondGroupList, EncodeGroupList(GroupList{}));
    }
    void TearDown() override {
        side_.Join();
        PolicyTest::TearDown();
    }
    void PlugPupil() { pcsc_.AddReader("Pupil", &pupil_); }

    // A policy the Master saved (through a handle and a session of its own).
    std::string SavePolicy(ManagementPolicy policy) {
        Token master;
        EXPECT_EQ(0, master.SelectById(kMaster));
        EXPECT_EQ(0, master.VerifyPin(kMasterPin));
        VaultClient vault;
        EXPECT_EQ(0, vault.Connect("localhost", server_.Port(), 5000));
        TokenVaultAccess access(master);
        VaultItem item;
        item.item_type = kItemPolicy;
        item.name = policy.name;
        EXPECT_EQ(0, vault.SaveItem(access, item, &policy, nullptr));
        return item.id_text;
    }
    static ManagementPolicy Register(const std::string& name, const std::string& passPhrase = "") {
        ManagementPolicy policy;
        policy.name = name;
        policy.pass_phrase = passPhrase;
        policy.usable_until = static_cast<uint64_t>(std::time(nullptr)) + 86400;
        policy.request.type = kOperationRegister;
        return policy;
    }

    // The Master's owner on the other computer: fetches requests until one
    // comes with the right pass phrase, and applies it.
    void MasterApplies() {
        side_.Run([this](const std::atomic<bool>& stop) {
            Token master;
            master.SelectById(kMaster);
            master.VerifyPin(kMasterPin);
            VaultClient vault;
            vault.Connect("localhost", server_.Port(), 5000);
            TokenVaultAccess access(master);
            ManagementPolicy fetched;
            while (!stop) {
                const int rc = vault.ProcessManagementRequests(access, fetched, true);
                if (rc == 0 && fetched.valid) {
                    masterResult_ = vault.ProcessManagementRequests(access, fetched, true);
                    return;
                }
                fetched.valid = 0;  // refused (a pass phrase missing): fetch the next
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    // The pupil on the other computer asks for the policy until the Master acted.
    void PupilRequests(const std::string& id, const std::string& passPhrase = "") {
        side_.Run([this, id, passPhrase](const std::atomic<bool>& stop) {
            Token pupil;
            pupil.SelectById(kPupil);
            VaultClient vault;
            vault.Connect("localhost", server_.Port(), 5000);
            TokenVaultAccess access(pupil);
            int rc;
            do {
                rc = vault.RequestManagementPolicy(access, id, pupilText_, pupilStatus_, passPhrase);
            } while (rc == kErrorNoMoreFiles && !stop);
            pupilResult_ = rc;
        });
    }
    bool PupilRegistered() {
        std::vector<uint8_t> content;
        return pupil_.DataObject(kTagManagementInfo, content) &&
               IsRegisteredTo(DecodeManagementInfo(content), kMaster);
    }
    static std::string Status(wxStaticText* line) { return StatusLineText(line).ToStdString(wxConvUTF8); }

    Testkit::TokenSimulator pupil_{kPupil};
    Side side_;
    std::atomic<int> masterResult_{-1};
    std::atomic<int> pupilResult_{-1};
    std::string pupilText_;
    uint8_t pupilStatus_ = 0xFF;
};

class RemoteManagerTest : public RemoteManagementTest {
protected:
    void SetUp() override {
        RemoteManagementTest::SetUp();
        PlugPupil();
        // The Master in this computer's token client, its PIN right held.
        ASSERT_EQ(0, client_->token.SelectById(kMaster));
        ASSERT_EQ(0, client_->token.VerifyPin(kMasterPin));
    }
    // Runs the remote manager's flow; `whileShown` drives the dialog.
    int RunManager(const std::function<void(wxRemoteManager&)>& whileShown) {
        Guikit::OnNextModal(
            [whileShown](wxDialog& dialog) { whileShown(dynamic_cast<wxRemoteManager&>(dialog)); });
        return client_->RunRemoteManager("localhost", server_.Port());
    }
    static void WaitForStatus(wxRemoteManager& manager, const std::wstring& status) {
        Guikit::WaitUntil([&] { return StatusLineText(manager.statusText).ToStdWstring() == status; },
                          WideToUtf8(status));
    }
    static void Close(wxRemoteManager& manager) {
        Guikit::Click(manager.closeButton);
        EXPECT_EQ("Terminating remote management session...", Status(manager.statusText));
    }
};

}  // namespace Varnock
