// Policy requests and the remote manager end to end: two simulated tokens on
// one computer, the test server's meeting point, one side a dialog and the
// other a thread calling the vault client as the other computer would. The
// pupil's token has a kind byte above the Master's so that a search for the
// first token of any kind finds it first.
#include <gtest/gtest.h>
#include <wx/checklst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "client/properties/item_properties_dialog.h"
#include "client/policy/policy_request_dialog.h"
#include "client/policy/remote_management_texts.h"
#include "client/policy/remote_manager_dialog.h"
#include "client/status_line.h"
#include "client/token_ui.h"
#include "tests/client/remote_fixture.h"
#include "token/text.h"
#include "vault/items/item_ids.h"
#include "vault/management/remote_messages.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// ---- the policy request

TEST_F(RemoteManagementTest, ARequestWaitsForAToken) {
    const std::string id = SavePolicy(Register("Art class"));
    VaultLink link = Link("/" + id + "/");
    // Checked first, so that the dialog is known to run on a policy link and not on another kind.
    ASSERT_EQ(kVaultLinkPolicy, link.kind);
    // No token on this computer at first (the Master is the other computer's).
    pcsc_.RemoveReader(0);
    wxPolicyRequest dialog(nullptr, &link, client_.get());
    // Starts as false so that the test also fails if the scripted action never runs. The action
    // looks at the dialog while the success box is up, the only time its hiding can be seen.
    bool hiddenUnderBox = false;
    Guikit::ScriptMessageBoxAction(
        wxOK, [&] { hiddenUnderBox = !dialog.IsShown(); }, 0);
    EXPECT_EQ(
        wxID_OK, Guikit::RunModal(dialog, [&] {
            Guikit::WaitUntil(
                [&] {
                    return Status(dialog.statusText) ==
                           WideToUtf8(ApplyTokenTermsW(L"Please connect the USB token that you would like to "
                                                       L"have modified through a remote management policy."));
                },
                "the request for a token");
            EXPECT_FALSE(dialog.passwordEdit->IsEnabled());
            PictureIfAsked(&dialog, "policy_request_no_token");
            // The pupil is plugged in before the Master returns, because both sides share this
            // computer's readers and the dialog is waiting for a token to appear.
            PlugPupil();
            pcsc_.AddReader("Master", &master_);
            Guikit::WaitUntil(
                [&] {
                    return Status(dialog.statusText) == "Waiting for the remote manager to apply settings...";
                },
                "the request");
            // The Master's side starts only once the request is waiting, so here the pupil arrives
            // at the meeting point first. The pass-phrase test starts the Master before the dialog
            // runs.
            MasterApplies();
        }));
    EXPECT_TRUE(hiddenUnderBox);
    ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
    EXPECT_EQ("Operation Successful", Guikit::ShownMessageBoxes()[0].caption);
    EXPECT_EQ("The 'Art class' management policy has been successfully applied to this token.",
              Guikit::ShownMessageBoxes()[0].message);
    // The other side's thread has to end before its result is read.
    side_.Join();
    EXPECT_EQ(0, masterResult_);
    EXPECT_TRUE(PupilRegistered());
    EXPECT_FALSE(client_->vaultClient.GetSessionInfo().connected) << "logged out";
}

TEST_F(RemoteManagementTest, APassPhraseIsAskedForAndSent) {
    PlugPupil();
    const std::string id = SavePolicy(Register("Music", "sesame"));
    VaultLink link = Link("/" + id + "/");
    wxPolicyRequest dialog(nullptr, &link, client_.get());
    MasterApplies();
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(wxID_OK, Guikit::RunModal(dialog, [&] {
                  // The field becoming enabled is the sign that the policy's demand for a pass
                  // phrase has reached the dialog; typing earlier would go into a disabled field.
                  Guikit::WaitUntil([&] { return dialog.passwordEdit->IsEnabled(); },
                                    "the pass-phrase field");
                  EXPECT_EQ(
                      "The 'Music' management policy requires that you enter a pass phrase in order to "
                      "continue.",
                      Status(dialog.statusText));
                  EXPECT_TRUE(dialog.continueButton->IsEnabled());
                  PictureIfAsked(&dialog, "policy_request_pass_phrase");
                  Guikit::Type(dialog.passwordEdit, "sesame");
                  Guikit::Click(dialog.continueButton);
                  // Checked straight after the click, without waiting: the field is locked at
                  // once, so the phrase cannot be changed while it is being used.
                  EXPECT_FALSE(dialog.passwordEdit->IsEnabled());
              }));
    // at(0) throws if no box was shown, so the test fails there instead of reading past an empty
    // list.
    EXPECT_EQ("Operation Successful", Guikit::ShownMessageBoxes().at(0).caption)
        << Guikit::ShownMessageBoxes().at(0).message;
    EXPECT_TRUE(PupilRegistered());
}

TEST_F(RemoteManagementTest, CancelWhileWaitingEndsTheRequest) {
    PlugPupil();
    const std::string id = SavePolicy(Register("Art class"));
    VaultLink link = Link("/" + id + "/");
    wxPolicyRequest dialog(nullptr, &link, client_.get());
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(dialog, [&] {
                  Guikit::WaitUntil(
                      [&] {
                          return Status(dialog.statusText) ==
                                 "Waiting for the remote manager to apply settings...";
                      },
                      "the request");
                  // Cancel does not close the dialog on the spot. It first shows that the session
                  // is being ended and disables its button against a second click, and the modal
                  // loop returns wxID_CANCEL afterwards without further input.
                  Guikit::Click(dialog.cancelButton);
                  EXPECT_EQ("Terminating remote management session...", Status(dialog.statusText));
                  EXPECT_FALSE(dialog.cancelButton->IsEnabled());
              }));
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_FALSE(PupilRegistered());
}

TEST_F(RemoteManagementTest, ARefusedPolicyIsShownAsFailed) {
    PlugPupil();
    ManagementPolicy expired = Register("Old");
    // The value lies at the very start of 1970, so the policy is long expired whenever the test
    // runs.
    expired.usable_until = 1000;
    const std::string id = SavePolicy(expired);
    VaultLink link = Link("/" + id + "/");
    wxPolicyRequest dialog(nullptr, &link, client_.get());
    MasterApplies();
    Guikit::ScriptMessageBoxes({wxOK});
    // Nothing is clicked in the dialog: after the refusal it has to close by itself.
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(dialog, [] {}));
    ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
    EXPECT_EQ("Operation Failed", Guikit::ShownMessageBoxes()[0].caption);
    EXPECT_EQ("This management policy has expired and is no longer available.",
              Guikit::ShownMessageBoxes()[0].message);
}

// A request that fails is told once: in the server's words when it sent
// some (the message sink), else by the error reporter when the dispatcher
// ran the link.
TEST_F(RemoteManagementTest, AFailedRequestIsToldOnce) {
    PlugPupil();
    const std::string id = SavePolicy(Register("Art"));
    const struct {
        const char* name;
        // No value means that the server sent no text of its own, which is what moves the telling
        // from the sink to the error reporter.
        std::optional<std::string> text;
        const char* message;
        bool reported;  // by the error reporter, else by the sink
    } cases[] = {
        {"server's text", std::string("The server is being serviced."), "The server is being serviced.", false},
        {"no text", std::nullopt, "Failed to request the management policy. Access is denied.\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases are refused with the same status, so the text alone decides who tells the
        // user and in which words.
        server_.SetHandler(kCommandTokenSide, [&c](const Testkit::VaultTestServer::Request&) {
            Testkit::VaultTestServer::Reply refused;
            refused.status = kErrorAccessDenied;
            refused.text = c.text;
            return refused;
        });
        // The shown boxes add up over the two cases, so each one is counted from where the
        // previous one left off.
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes({wxOK});
        // The result is the same whichever route tells the user, so it cannot show which one did;
        // the caption checked below does.
        EXPECT_EQ(kCancelledByUser, ProcessUserLink(*client_, Link("/" + id + "/")));
        // The sink's box comes by way of the event loop.
        ASSERT_TRUE(Guikit::RunUntil([&] { return Guikit::ShownMessageBoxes().size() > before; }));
        // The wait above ends at the first box. Letting the remaining events run gives a second
        // box the chance to appear before exactly one is demanded.
        Guikit::Settle();
        ASSERT_EQ(before + 1, Guikit::ShownMessageBoxes().size());
        EXPECT_EQ(c.message, Guikit::ShownMessageBoxes().back().message);
        EXPECT_EQ(c.reported, Guikit::ShownMessageBoxes().back().caption == "Operation Failed");
    }
}

// ---- the remote manager

TEST_F(RemoteManagerTest, APolicyRequestIsAskedAboutAndApplied) {
    const std::string id = SavePolicy(Register("Art class"));
    Guikit::ScriptMessageBoxes({wxYES});
    // The manager ends by being closed, so its result is a cancellation even though a policy was
    // applied in between.
    EXPECT_EQ(kCancelledByUser, RunManager([&](wxRemoteManager& manager) {
                  EXPECT_EQ(kApprovePolicies, manager.approvalChoice->GetSelection());
                  WaitForStatus(manager, WaitingForTokensStatus());
                  PictureIfAsked(&manager, "remote_manager_waiting");
                  PupilRequests(id);
                  // The pupil's thread being done means that its side of the exchange has ended,
                  // so its results can be read below.
                  Guikit::WaitUntil([&] { return side_.Done(); }, "the policy applied");
                  // One applied policy does not end the manager; it must go back to waiting for
                  // the next token before it is closed.
                  WaitForStatus(manager, WaitingForTokensStatus());
                  Close(manager);
              }));
    ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
    const MessageBoxRequest& question = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ("Pending Management Operation", question.caption);
    EXPECT_EQ(L"A " + ApplyTokenTermsW(L"USB token") +
                  L" has connected to the server and is requesting to receive the 'Art class' management "
                  L"policy.\n\nUnique ID: 92-00-00-00-07\n\nWould you like to continue?",
              question.message.ToStdWstring());
    EXPECT_EQ(0, pupilResult_);
    EXPECT_EQ(0, pupilStatus_);
    EXPECT_TRUE(PupilRegistered());
    EXPECT_FALSE(client_->vaultClient.GetSessionInfo().connected) << "logged out after the flow";
}

TEST_F(RemoteManagerTest, TheThirdModeAppliesWithoutAsking) {
    const std::string id = SavePolicy(Register("Art class"));
    RunManager([&](wxRemoteManager& manager) {
        // The mode is chosen before the pupil asks, so that the request already meets it. No
        // answer is scripted, as no question may come up.
        Choose(manager.approvalChoice, kApproveNothing);
        WaitForStatus(manager, WaitingForTokensStatus());
        PupilRequests(id);
        Guikit::WaitUntil([&] { return side_.Done(); }, "the policy applied");
        Close(manager);
    });
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(0, pupilStatus_);
    EXPECT_TRUE(PupilRegistered());
}

TEST_F(RemoteManagerTest, ADeclinedRequestIsDropped) {
    const std::string id = SavePolicy(Register("Art class"));
    Guikit::ScriptMessageBoxes({wxNO});
    RunManager([&](wxRemoteManager& manager) {
        WaitForStatus(manager, WaitingForTokensStatus());
        PupilRequests(id);
        // Waits for the question and not for the pupil's thread, which is joined only after the
        // manager has closed. The test thus does not depend on when a declined pupil gets its
        // answer.
        Guikit::WaitUntil([] { return Guikit::ShownMessageBoxes().size() == 1; }, "the question");
        WaitForStatus(manager, WaitingForTokensStatus());
        // The button has to come back after a declined request, or no policy could be made until
        // the manager was reopened.
        EXPECT_TRUE(manager.newPolicyButton->IsEnabled());
        Close(manager);
    });
    side_.Join();
    EXPECT_FALSE(PupilRegistered());
}

TEST_F(RemoteManagerTest, ALostConnectionIsMadeAgain) {
    const std::string id = SavePolicy(Register("Art class"));
    RunManager([&](wxRemoteManager& manager) {
        Choose(manager.approvalChoice, kApproveNothing);
        WaitForStatus(manager, WaitingForTokensStatus());
        // Read before the drop is armed, so that a quick reconnect cannot slip into the starting
        // count and leave the wait below without an end.
        const int connections = server_.Connections();
        server_.DropNext(kCommandMasterSide);
        Guikit::WaitUntil([&] { return server_.Connections() > connections; }, "a new connection");
        WaitForStatus(manager, WaitingForTokensStatus());
        // The pupil asks only after the new connection is up and waiting, so applying the policy
        // proves that the new session works and not merely that a socket was opened.
        PupilRequests(id);
        Guikit::WaitUntil([&] { return side_.Done(); }, "the policy applied");
        Close(manager);
    });
    EXPECT_TRUE(PupilRegistered());
}

// ---- a change queued in a token's properties, applied in a session

// The Master unchecks a group of a token registered to it; the token's next
// session applies the queued change: the token then holds exactly the
// checked groups, the unchecked one gone with its key.
TEST_F(RemoteManagerTest, AnUncheckedGroupLeavesTheToken) {
    {
        // Registers the pupil with both groups directly between the two tokens, without the
        // server. The block ends both Token objects before the client signs in and works with the
        // same tokens.
        Token master;
        ASSERT_EQ(0, master.SelectById(kMaster));
        ASSERT_EQ(0, master.VerifyPin(kMasterPin));
        Token pupil;
        ASSERT_EQ(0, pupil.SelectById(kPupil));
        TokenOperationRequest registration;
        registration.type = kOperationRegister;
        registration.groups = {kArt, kMusic};
        ASSERT_EQ(0, master.ApplyOperation(registration, pupil));
    }
    // Selects the pupil anew on each call, so the groups come from the token's present state and
    // not from an object opened before the change. Sorting makes the comparison independent of the
    // order in which the token lists them.
    auto pupilGroups = [] {
        Token pupil;
        EXPECT_EQ(0, pupil.SelectById(kPupil));
        std::vector<TokenId> ids;
        for (const TokenGroup& group : pupil.GetInfo(kInfoGroups).namedGroups) ids.push_back(group.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    std::vector<uint8_t> key;
    // The key has to be there beforehand; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(pupil_.NamedKey(kMusic.id, key));
    ASSERT_EQ(pupilGroups(), (std::vector<TokenId>{kEveryoneGroupId, kArt.id, kMusic.id}));

    SignInMaster();
    items_.AddKnownId(kPupil);
    VaultItem item;
    item.item_type = kItemToken;
    item.id_text = FormatTokenId(kPupil);
    item.name = "Pupil";
    // Zeroed first, so that any bytes the token ID does not cover have a fixed value.
    ItemId member{};
    std::copy(kPupil.bytes.begin(), kPupil.bytes.end(), member.begin());
    item.member_ids = {member};
    std::vector<VaultItem> listed(2);
    // The dialog is handed both groups as items: n = 0 is Art and n = 1 is Music.
    for (size_t n = 0; n < 2; ++n) {
        listed[n].item_type = kItemTokenGroup;
        listed[n].id_text = FormatTokenId((n == 0 ? kArt : kMusic).id);
        listed[n].name = (n == 0 ? kArt : kMusic).name;
    }
    wxItProperties properties(nullptr, item, *client_, 1, &listed, true);
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(wxID_OK, Guikit::RunModal(properties, [&] {
                  wxCheckListBox* groups = properties.groupsCheckList;
                  // Looked up by name, so the test does not rely on the order of the list. The box
                  // must start out checked, since the token holds the group; otherwise unchecking
                  // it would queue no change.
                  const int music = groups->FindString("Music");
                  ASSERT_NE(wxNOT_FOUND, music);
                  ASSERT_TRUE(groups->IsChecked(static_cast<unsigned>(music)));
                  groups->Check(static_cast<unsigned>(music), false);
                  // Check() called from code sends no event in wxWidgets, so the dialog would not
                  // hear of the change. The event a user's click would cause is therefore sent by
                  // hand, with the row's index as its int.
                  wxCommandEvent toggled(wxEVT_CHECKLISTBOX, groups->GetId());
                  toggled.SetEventObject(groups);
                  toggled.SetInt(music);
                  groups->GetEventHandler()->ProcessEvent(toggled);
                  Guikit::Click(properties.okButton);
              }));
    ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
    // Confirming the dialog only queues the change. The token itself is changed in the manager's
    // session below.
    EXPECT_EQ("Changes are Pending", Guikit::ShownMessageBoxes()[0].caption);

    RunManager([&](wxRemoteManager& manager) {
        Choose(manager.approvalChoice, kApproveNothing);
        WaitForStatus(manager, WaitingForTokensStatus());
        // The request names the token's own ID where the other tests pass a policy's ID, and that
        // is how the queued change is found.
        PupilRequests(FormatTokenId(kPupil));  // the change queued for this token
        Guikit::WaitUntil([&] { return side_.Done(); }, "the change applied");
        Close(manager);
    });
    EXPECT_EQ(0, pupilResult_);
    EXPECT_EQ(0, pupilStatus_) << pupilText_;
    // Only Music may be gone. The everyone group stays although it was not among the two groups
    // listed for the dialog.
    EXPECT_EQ(pupilGroups(), (std::vector<TokenId>{kEveryoneGroupId, kArt.id}));
    EXPECT_FALSE(pupil_.NamedKey(kMusic.id, key)) << "the group's key went with it";
    // Art's key must survive, which shows that the change removed one group's key and did not
    // clear them all.
    EXPECT_TRUE(pupil_.NamedKey(kArt.id, key));
}

}  // namespace
}  // namespace Varnock
