// The management policy editor against the test server, with the token
// client holding a signed-in Master: new and stored policies, what a save
// writes, the link buttons' deferred commands, and the mail and clipboard.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/spinctrl.h>

#include <gtk/gtk.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/master/lock_personalize_dialog.h"
#include "client/policy/policy_editor_dialog.h"
#include "client/policy/policy_link.h"
#include "client/policy/policy_rules.h"
#include "platform/shell_open.h"
#include "testkit/held_command.h"
#include "tests/guikit/served_while_held.h"
#include "tests/client/policy_fixture.h"
#include "token/text.h"
#include "vault/items/item_messages.h"
#include "vault/items/item_pager.h"

namespace Varnock {
namespace {

// Groups of the Master's own identifier range, as the server lists them.
const TokenGroup kArt = {ParseTokenId("81-00-00-10-01"), "Art", 1};
// The ampersand would mark a shortcut letter in a label; the list must show it as it is.
const TokenGroup kMusic = {ParseTokenId("81-00-00-10-02"), "Music & Drama", 1};
// Identifiers the Master has not named yet: no groups to offer.
const TokenGroup kFree1 = {ParseTokenId("81-00-00-10-03"), "", 1};
const TokenGroup kFree2 = {ParseTokenId("81-00-00-10-04"), "", 1};

// Each test starts with a signed-in Master that has two named groups and two unnamed identifiers.
// A test scripts the answers to message boxes and the handling of nested dialogs first, since both
// come up while the editor is modal, and then works the editor from the callback given to
// RunModal. Results are checked in the editor's fields, in the boxes shown and in the policy that
// Stored reads back from the server's side.
class PolicyEditorTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        PlugMaster({kArt, kMusic, kFree1, kFree2});
        SignInMaster();
    }
    void TearDown() override {
        // The hooks capture local variables of a test by reference, so they must be gone once the
        // test body has ended.
        Platform::SetShellOpenHook(nullptr);
        PolicyTest::TearDown();
    }
    // An empty id starts a new policy. The id of a group prepares a distribution, and with
    // duplicate set the id names a token to copy. Loading is finished when the constructor
    // returns, so loadStatus can be read at once.
    std::unique_ptr<wxPoProperties> NewEditor(const std::string& id = "",
                                              const std::string& name = "Art policy",
                                              bool duplicate = false) {
        return std::make_unique<wxPoProperties>(nullptr, client_.get(), "localhost", server_.Port(), id, name,
                                                duplicate);
    }
    // Gives the id alone: name and duplicate fall to the constructor's defaults, and the name
    // shown comes from the stored policy.
    std::unique_ptr<wxPoProperties> StoredEditor(const std::string& id) {
        return std::make_unique<wxPoProperties>(nullptr, client_.get(), "localhost", server_.Port(), id);
    }
    // Captions of the boxes shown so far in the test, oldest first. A test that loops notes the
    // size beforehand and compares only what was added.
    static std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
            out.push_back(box.caption.ToStdString());
        return out;
    }
    // One flag per listed group in list order: with the fixture's groups, index 0 is Art and index
    // 1 is Music & Drama.
    static std::vector<bool> Checks(const wxPoProperties& editor) {
        std::vector<bool> out;
        for (unsigned i = 0; i < editor.groupsCheckList->GetCount(); ++i)
            out.push_back(editor.groupsCheckList->IsChecked(i));
        return out;
    }
};

TEST_F(PolicyEditorTest, ANewPolicyIsSavedAndGetsItsIdentifier) {
    auto editor = NewEditor();
    ASSERT_EQ(0, editor->loadStatus);
    // Register is the purpose; "Everyone" and the free identifiers are not offered.
    EXPECT_EQ(kPurposeRegister, editor->purposeChoice->GetSelection());
    EXPECT_TRUE(editor->personalizationChoice->IsShown());
    EXPECT_FALSE(editor->duplicateIdText->IsShown());
    ASSERT_EQ(2u, editor->groupsCheckList->GetCount());
    EXPECT_EQ("Art", editor->groupsCheckList->GetString(0));
    EXPECT_EQ("Music & Drama", editor->groupsCheckList->GetString(1));
    EXPECT_EQ(1, editor->maxUsesSpin->GetValue());
    // Used twice: the picker is compared by its date alone, the stored policy by the exact second.
    const std::time_t midnight = DefaultUsableUntil(std::time(nullptr));
    EXPECT_EQ(wxDateTime(midnight).FormatISODate(), editor->usableUntilPicker->GetValue().FormatISODate());

    Guikit::ScriptMessageBoxes({wxOK});
    // The callback runs while the editor is modal. Its click on OK saves and ends the dialog, but
    // the editor object lives on, so policyId can be read afterwards.
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                  PictureIfAsked(editor.get(), "policy_editor_register");
                  Guikit::Type(editor->passPhraseText, "open sesame");
                  Guikit::Click(editor->okButton);
              }));
    EXPECT_EQ(std::vector<std::string>{"New Policy Created"}, Captions());
    ASSERT_EQ("03-00-00-00-00-01", editor->policyId);
    const ManagementPolicy stored = Stored(editor->policyId);
    EXPECT_EQ("Art policy", stored.name);
    EXPECT_EQ("open sesame", stored.pass_phrase);
    EXPECT_EQ(kOperationRegister, stored.request.type);
    EXPECT_EQ(1, stored.max_uses);
    EXPECT_EQ(static_cast<uint64_t>(midnight), stored.usable_until);
    EXPECT_EQ(0, stored.request.lockGiven);
}

// A save whose answer is lost may have made the policy on the server: the
// user is told so, and saving again finds that policy and changes it instead
// of making a second of the same name (never an older one of that name). A
// save that never reached the server is made by the next.
TEST_F(PolicyEditorTest, ASaveWhoseAnswerIsLostIsNotMadeTwice) {
    // Kept so that the faulty cases can still carry out a real save behind their fault, and so
    // that it can be put back at the end.
    const Testkit::VaultTestServer::Handler save = server_.HandlerOf(0x4A);
    struct Case {
        const char* fault;
        bool reachedServer;
        bool olderOfTheName;  // a policy of the same name saved before
    } cases[] = {
        {"the answer lost", true, false},
        {"the request dropped", false, false},
        {"the answer lost, an older policy of the name", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has a name of its own, because the saves of earlier cases stay in items_ and
        // are counted by name below.
        const std::string name = "Lost answer " + std::to_string(++n);
        std::string older;
        if (c.olderOfTheName) {
            ManagementPolicy policy;
            policy.name = name;
            policy.pass_phrase = "older";
            policy.max_uses = 1;
            policy.request.type = kOperationRegister;
            older = SaveAsMaster(policy);
        }
        if (c.reachedServer) {
            // Shared, so the flag outlives this block and copies of the handler work on the same
            // one. The exchange gives true for the first save and false from then on: the first is
            // carried out but its connection closes, the second is answered.
            auto once = std::make_shared<bool>(true);
            server_.SetHandler(0x4A, [save, once](const Testkit::VaultTestServer::Request& request) {
                Testkit::VaultTestServer::Reply reply = save(request);
                reply.close = std::exchange(*once, false);
                return reply;
            });
        } else {
            // The case before left its wrapper installed, so the plain handler goes back first;
            // then one request is dropped on its way.
            server_.SetHandler(0x4A, save);
            server_.DropNext(0x4A);
        }
        auto editor = NewEditor("", name);
        const size_t shown = Captions().size();
        Guikit::ScriptMessageBoxes({wxOK, wxOK});
        const int result = Guikit::RunModal(*editor, [&] {
            Guikit::Type(editor->passPhraseText, "first");
            Guikit::Click(editor->okButton);
            // The click returns before the server's work is done, so the first box has to be
            // waited for.
            ASSERT_TRUE(Guikit::RunUntil([&] { return Captions().size() > shown; }));
            EXPECT_TRUE(editor->IsModal()) << c.fault;
            // A different pass phrase tells the two saves apart: finding "second" under the
            // policy's identifier shows that the retry took effect there.
            editor->passPhraseText->ChangeValue("second");
            Guikit::Click(editor->okButton);
        });
        EXPECT_EQ(wxID_OK, result) << c.fault;
        const std::vector<std::string> captions = Captions();
        EXPECT_EQ((std::vector<std::string>{"Policy May Be Saved", "New Policy Created"}),
                  std::vector<std::string>(captions.begin() + static_cast<long>(shown), captions.end()))
            << c.fault;

        size_t made = 0;
        // Counts the saves that created a policy of this name. An id of 03 and five zero bytes
        // asks for a new policy, while a change carries the identifier already given. With an
        // older policy the count is 2, that one and the first try; the retry is a change and adds
        // nothing. If the request was dropped, the retry is the one creation. Testing count first
        // keeps at() from throwing when the element is absent.
        for (const auto& s : items_.Saves()) {
            const bool created = s.id == std::vector<uint8_t>{0x03, 0, 0, 0, 0, 0};
            made += created && s.elements.count(0x05) &&
                    std::string(s.elements.at(0x05)[0].begin(), s.elements.at(0x05)[0].end()) == name;
        }
        EXPECT_EQ(c.olderOfTheName ? 2u : 1u, made) << c.fault;
        ASSERT_FALSE(editor->policyId.empty()) << c.fault;
        // With no older policy this compares against an empty string. With one, it shows that the
        // retry did not take the older policy for the one just made.
        EXPECT_NE(older, editor->policyId) << c.fault;
        EXPECT_EQ("second", Stored(editor->policyId).pass_phrase) << c.fault;
        if (c.olderOfTheName) {
            EXPECT_EQ("older", Stored(older).pass_phrase) << c.fault;
        }
    }
    server_.SetHandler(0x4A, save);
}

// Escape is the Cancel button, which carries no stock identifier.
TEST_F(PolicyEditorTest, EscapeEndsTheEditorAsCancelDoes) {
    ManagementPolicy policy;
    policy.name = "Music for all";
    policy.max_uses = 1;
    policy.request.type = kOperationDistributeGroups;
    policy.request.groups = {kMusic};
    const std::string id = SaveAsMaster(policy);
    // Taken after SaveAsMaster, so the save made as preparation is not counted against the editor.
    const size_t saves = PolicySaves();
    // A result that stands for "Escape did nothing": the callback then ends the dialog itself, and
    // the test fails instead of waiting forever.
    constexpr int kStillOpen = -77;

    auto editor = StoredEditor(id);
    ASSERT_EQ(0, editor->loadStatus);
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(*editor, [&] {
                  Guikit::PressEscape(editor.get());
                  if (editor->IsModal()) editor->EndModal(kStillOpen);
              }));
    EXPECT_EQ(saves, PolicySaves());
}

TEST_F(PolicyEditorTest, AStoredPolicyLoadsAndOkWithoutEditsSavesNothing) {
    ManagementPolicy policy;
    policy.name = "Music for all";
    policy.pass_phrase = "pp";
    policy.max_uses = 5;
    policy.usable_until = static_cast<uint64_t>(std::time(nullptr)) + 30 * 86400;
    policy.request.type = kOperationDistributeGroups;
    policy.request.groups = {kMusic};
    const std::string id = SaveAsMaster(policy);
    const size_t saves = PolicySaves();

    auto editor = StoredEditor(id);
    ASSERT_EQ(0, editor->loadStatus);
    EXPECT_EQ("Music for all", editor->policyNameText->GetValue());
    EXPECT_EQ(kPurposeDistributeGroups, editor->purposeChoice->GetSelection());
    EXPECT_FALSE(editor->personalizationChoice->IsShown());
    EXPECT_EQ("pp", editor->passPhraseText->GetValue());
    EXPECT_EQ(5, editor->maxUsesSpin->GetValue());
    EXPECT_EQ((std::vector<bool>{false, true}), Checks(*editor));
    // OK on an unedited stored policy ends as Cancel does, so a caller sees that nothing changed.
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(*editor, [&] { Guikit::Click(editor->okButton); }));
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(saves, PolicySaves());

    // A stored policy of a type the editor has no purpose for.
    ManagementPolicy modify = policy;
    modify.request.type = kOperationModify;
    // The policy can be read, but its type has no entry among the purposes. The constructor still
    // completes and reports this through loadStatus.
    EXPECT_EQ(kErrorNotSupported, StoredEditor(SaveAsMaster(modify))->loadStatus);
    // The server numbers its policies from 01, so the last byte 63 is far beyond those saved here.
    EXPECT_NE(0, StoredEditor("03-00-00-00-00-63")->loadStatus);
}

TEST_F(PolicyEditorTest, AnExistingGroupOrTokenPreparesThePolicy) {
    // A group of the Master: distribution of that group.
    auto distribute = NewEditor(FormatTokenId(kMusic.id));
    EXPECT_EQ(kPurposeDistributeGroups, distribute->purposeChoice->GetSelection());
    EXPECT_EQ((std::vector<bool>{false, true}), Checks(*distribute));
    EXPECT_EQ("Art policy", distribute->policyNameText->GetValue());
    // Not one of its groups: nothing checked, the name emptied.
    auto unknown = NewEditor("81-00-00-10-3F");
    // The identifier has the same leading bytes as the Master's groups but equals none of them; a
    // matching prefix is not enough to check a group.
    EXPECT_EQ((std::vector<bool>{false, false}), Checks(*unknown));
    EXPECT_TRUE(unknown->policyNameText->IsEmpty());

    // A token to duplicate: the groups it belongs to are checked.
    Testkit::VaultServerItems::Member art;
    // A zero byte followed by the five bytes of kArt's identifier, 81-00-00-10-01. The token
    // belongs to this group alone, hence the flags true and false below.
    art.id = {0x00, 0x81, 0x00, 0x00, 0x10, 0x01};
    art.name = "Art";
    items_.AddMember(kUser, art);
    auto duplicate = NewEditor(FormatTokenId(kUser), "Copy of Ann", true);
    ASSERT_EQ(0, duplicate->loadStatus);
    EXPECT_EQ(kPurposeDuplicate, duplicate->purposeChoice->GetSelection());
    EXPECT_TRUE(duplicate->duplicateIdText->IsShown());
    EXPECT_EQ((std::vector<bool>{true, false}), Checks(*duplicate));
    PictureIfAsked(duplicate.get(), "policy_editor_duplicate");

    // Without the token's data on the server the save is refused in place;
    // with it, the policy names the token as its source.
    Guikit::ScriptMessageBoxes({wxOK, wxOK});
    // Both tries happen in one modal run: the first OK is refused and leaves the editor open, then
    // the data appears on the server and the same editor is confirmed again.
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*duplicate, [&] {
                  Guikit::Click(duplicate->okButton);
                  ASSERT_TRUE(Guikit::RunUntil([] { return !Guikit::ShownMessageBoxes().empty(); }));
                  EXPECT_EQ("Insufficient Data", Guikit::ShownMessageBoxes()[0].caption);
                  // The refusal puts the focus on the field it is about.
                  EXPECT_EQ(duplicate->duplicateIdText, wxWindow::FindFocus());
                  EXPECT_TRUE(duplicate->IsModal());
                  // The test relies on the blocks being there; it does not compare their content,
                  // so the fill byte has no meaning.
                  remote_.SetManagementBlocks(kUser, std::vector<uint8_t>(kSourceBlobsToken, 0x11));
                  Guikit::Click(duplicate->okButton);
              }));
    EXPECT_EQ((std::vector<std::string>{"Insufficient Data", "New Policy Created"}), Captions());
    const ManagementPolicy stored = Stored(duplicate->policyId);
    EXPECT_EQ(kOperationDuplicate, stored.request.type);
    EXPECT_EQ(kUser, stored.request.sourceId);
}

TEST_F(PolicyEditorTest, DistributionIsSavedWithoutLockData) {
    auto editor = NewEditor();
    Guikit::ScriptMessageBoxes({wxOK});
    // Set up before the editor runs, because the lock dialog opens inside the editor's modal loop
    // when the settings button is clicked.
    Guikit::OnNextModal([](wxDialog& dialog) {
        auto& lock = dynamic_cast<wxLockPersonalize&>(dialog);
        Guikit::Type(lock.descriptionText, "Ann");
        Guikit::Type(lock.newPinText, "1357");
        Guikit::Type(lock.verifyPinText, "1357");
        Guikit::Click(lock.okButton);
    });
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                  // Choice 0 is "later" and leaves the settings button disabled; choice 1 makes
                  // the lock data available to edit.
                  EXPECT_FALSE(editor->settingsButton->IsEnabled());
                  Choose(editor->personalizationChoice, 1);
                  Guikit::Click(editor->settingsButton);
                  // The click comes back after the nested lock dialog has closed, so its data is
                  // already in the editor's policy.
                  ASSERT_EQ(1, editor->policy.request.lockGiven);
                  // Distribution puts the choice back to "later" and hides it.
                  Choose(editor->purposeChoice, kPurposeDistributeGroups);
                  EXPECT_EQ(0, editor->personalizationChoice->GetSelection());
                  EXPECT_FALSE(editor->personalizationChoice->IsShown());
                  editor->groupsCheckList->Check(0);
                  PictureIfAsked(editor.get(), "policy_editor_distribute");
                  Guikit::Click(editor->okButton);
              }));
    // The editor keeps the lock data; the saved policy has none.
    EXPECT_EQ(1, editor->policy.request.lockGiven);
    const ManagementPolicy stored = Stored(editor->policyId);
    EXPECT_EQ(kOperationDistributeGroups, stored.request.type);
    EXPECT_EQ(0, stored.request.lockGiven);
    // Clearing the lockGiven flag alone would not do: the PIN typed earlier must not travel to the
    // server with a policy that has no use for it.
    EXPECT_EQ("", stored.request.pin);
    ASSERT_EQ(1u, stored.request.groups.size());
    EXPECT_EQ(kArt.id, stored.request.groups[0].id);

    // Registration with the lock chosen keeps it.
    auto locked = NewEditor();
    // Filled in directly and not through the lock dialog, so OK finds the data present and does
    // not ask for it.
    locked->policy.request.lockGiven = 1;
    locked->policy.request.description = "Ann";
    locked->policy.request.pin = "1357";
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*locked, [&] {
                  Choose(locked->personalizationChoice, 1);
                  Guikit::Click(locked->okButton);
              }));
    const ManagementPolicy lockStored = Stored(locked->policyId);
    EXPECT_EQ(1, lockStored.request.lockGiven);
    EXPECT_EQ("Ann", lockStored.request.description);
    EXPECT_EQ("1357", lockStored.request.pin);
}

TEST_F(PolicyEditorTest, LockChosenWithoutDataOpensTheLockDialog) {
    auto editor = NewEditor();
    Guikit::ScriptMessageBoxes({wxOK});
    // OK without lock data shows a box and then opens the lock dialog. Cancelling that dialog must
    // lead back to the open editor, not to a save.
    Guikit::OnNextModal(
        [](wxDialog& dialog) { Guikit::Click(dynamic_cast<wxLockPersonalize&>(dialog).cancelButton); });
    EXPECT_EQ(wxID_CANCEL, Guikit::RunModal(*editor, [&] {
                  Choose(editor->personalizationChoice, 1);
                  Guikit::Click(editor->okButton);
                  ASSERT_TRUE(Guikit::RunUntil([] { return !Guikit::ShownMessageBoxes().empty(); }));
                  // The box is noticed before the lock dialog has come and gone. Letting the
                  // pending events run first means that IsModal is judged after the cancel.
                  Guikit::Settle();
                  EXPECT_TRUE(editor->IsModal());
                  Guikit::Click(editor->cancelButton);
              }));
    EXPECT_EQ(std::vector<std::string>{"Missing Personalization Info"}, Captions());
    EXPECT_EQ(0u, PolicySaves());
}

TEST_F(PolicyEditorTest, TwoHundredOfTwoHundredAndOneGroupsAreDistributed) {
    std::vector<TokenGroup> groups;
    // The names run from G000 to G200, so the first and last stored name show which group was left
    // out.
    for (uint32_t i = 0; i < 201; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "G%03u", i);
        groups.push_back({MakeTokenId(0x100 + i, 0x47), name, 1});
    }
    // Another name for the token already plugged in, not a second token.
    Testkit::TokenSimulator& big = master_;
    ManagementInfo info;
    // Everyone stands first among 202 entries, so the editor has to leave it out by what it is;
    // 201 remain in the list.
    info.groups.push_back({kEveryoneGroupId, "Everyone", 1});
    info.groups.insert(info.groups.end(), groups.begin(), groups.end());
    // This replaces the groups given in SetUp. It must happen before the editor is built, since
    // the editor fills its list while loading.
    big.SetDataObject(kTagManagementInfo, EncodeManagementInfo(info));

    auto editor = NewEditor();
    ASSERT_EQ(201u, editor->groupsCheckList->GetCount());
    EXPECT_EQ(wxNOT_FOUND, editor->groupsCheckList->FindString("Everyone"));
    Guikit::ScriptMessageBoxes({wxOK});
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                  Choose(editor->purposeChoice, kPurposeDistributeGroups);
                  for (unsigned i = 0; i < 201; ++i) editor->groupsCheckList->Check(i);
                  Guikit::Click(editor->okButton);
              }));
    const ManagementPolicy stored = Stored(editor->policyId);
    // The limit cuts from the end of the list: G000 to G199 are stored and G200, though checked,
    // is dropped.
    ASSERT_EQ(kMaxPolicyGroups, stored.request.groups.size());
    EXPECT_EQ("G000", stored.request.groups.front().name);
    EXPECT_EQ("G199", stored.request.groups.back().name);
}

// The buttons move the focus to the name (an edit being typed ends) and post
// their command; the action runs when it arrives.
TEST_F(PolicyEditorTest, ButtonsPostTheirCommandsAndTheLinkGoesOut) {
    std::vector<std::string> mails;
    // Takes the place of the desktop's mail program: it notes the address and returns 0, which the
    // editor takes as success.
    Platform::SetShellOpenHook([&](const std::string& address) {
        mails.push_back(address);
        return 0;
    });
    auto editor = NewEditor();
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                  // Typed into the spin's text, no spin event yet.
                  editor->maxUsesSpin->SetValue(wxString("17"));
                  // Typing adds to the preset text, so "Art policy" becomes "Art policy 2", the
                  // name expected in the mail's subject.
                  Guikit::Type(editor->policyNameText, " 2");
                  Guikit::Click(editor->sendEmailButton);
                  EXPECT_EQ(editor->policyNameText, wxWindow::FindFocus());
                  EXPECT_TRUE(mails.empty()) << "not before the command arrives";
                  ASSERT_TRUE(Guikit::RunUntil([&] { return !mails.empty(); }));
                  // The policy was new when the button was clicked. Sending a link therefore saves
                  // it first, because the link needs the identifier that the server gives in its
                  // answer.
                  const std::string id = editor->policyId;
                  EXPECT_EQ("03-00-00-00-00-01", id);
                  // The expected link is put together from the test's own host, port and the new
                  // identifier. The address is then built by the same function the mail uses, so
                  // this checks what the editor passes in, not how the text is formed.
                  VaultLink link;
                  link.kind = kVaultLinkPolicy;
                  link.host = "localhost";
                  link.port = server_.Port();
                  link.value = id;
                  EXPECT_EQ(
                      WideToUtf8(PolicyMailAddress("Varnock Policy: Art policy 2", "", link,
                                                   "The Varnock software must be installed to use the link "
                                                   "above. Make sure the link is unbroken and complete. Copy "
                                                   "and Paste the entire link into VarnockVault Explorer if "
                                                   "necessary.")),
                      mails[0]);

                  // The policy has its identifier by now, so copying the link causes no further
                  // save; the count at the end stays at 1.
                  Guikit::Click(editor->copyLinkButton);
                  Guikit::Settle();
                  // The clipboard has to be opened before it is read, and closed again so that
                  // others can use it.
                  ASSERT_TRUE(wxTheClipboard->Open());
                  wxTextDataObject text;
                  EXPECT_TRUE(wxTheClipboard->GetData(text));
                  wxTheClipboard->Close();
                  EXPECT_EQ(PolicyLinkClipboardText(link), text.GetText().ToStdWstring());
                  EXPECT_TRUE(editor->IsModal()) << "the link buttons leave the editor open";

                  // Saved already: OK tells nothing new.
                  Guikit::Click(editor->okButton);
                  // The click only posts the command, so the editor is still open here and closes
                  // when the command arrives. It ends with wxID_OK because the policy was made
                  // during this run, unlike a stored policy confirmed without edits.
                  EXPECT_TRUE(editor->IsModal());
              }));
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    EXPECT_EQ(1u, mails.size());
    // 17 shows that the number typed as text was taken over, though no spin event had announced
    // it.
    EXPECT_EQ(17, Stored(editor->policyId).max_uses);
    EXPECT_EQ(1u, PolicySaves());
}

// Letters typed over the Maximum Uses leave it empty (the field takes
// digits only): OK refuses that with a message and saves nothing; the uses
// typed next are saved.
TEST_F(PolicyEditorTest, AnEmptyMaximumUsesIsRefused) {
    auto editor = NewEditor();
    // Acts on the GTK entry as typing over a selection does: select from 0 to the end (-1),
    // delete, insert. The insertion passes the field's digit filter, so "abc" leaves it empty and
    // "12" leaves 12.
    const auto typeOverUses = [&](const char* text) {
        GtkEditable* field = GTK_EDITABLE(editor->maxUsesSpin->GetHandle());
        gtk_editable_select_region(field, 0, -1);
        gtk_editable_delete_selection(field);
        gint at = 0;
        gtk_editable_insert_text(field, text, -1, &at);
    };
    Guikit::ScriptMessageBoxes({wxOK, wxOK});
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                  typeOverUses("abc");
                  // The text is read, not the number, because a number could not show that the
                  // field is empty.
                  EXPECT_EQ("", editor->maxUsesSpin->GetTextValue());
                  Guikit::Click(editor->okButton);
                  ASSERT_TRUE(Guikit::RunUntil([&] { return !Guikit::ShownMessageBoxes().empty(); }));
                  EXPECT_TRUE(editor->IsModal());
                  // The focus returns to the refused field, so the user can type the number at
                  // once.
                  EXPECT_EQ(editor->maxUsesSpin, wxWindow::FindFocus());
                  EXPECT_EQ(0u, PolicySaves());
                  PictureIfAsked(editor.get(), "policy_editor_uses_refused");
                  typeOverUses("12");
                  Guikit::Click(editor->okButton);
              }));
    ASSERT_EQ(2u, Guikit::ShownMessageBoxes().size());
    const MessageBoxRequest& refusal = Guikit::ShownMessageBoxes()[0];
    EXPECT_EQ("Invalid Maximum Uses", refusal.caption);
    EXPECT_EQ(L"The maximum uses must be a whole number from 1 to 2000000000. Please enter one in order to "
              L"continue.",
              refusal.message.ToStdWstring());
    EXPECT_EQ(wxOK | wxICON_EXCLAMATION, refusal.style);
    EXPECT_EQ("New Policy Created", Guikit::ShownMessageBoxes()[1].caption);
    EXPECT_EQ(12, Stored(editor->policyId).max_uses);
}

// The look-up before a first save, the save, and the sign-in again after a
// save's lost answer run on a worker: while the server holds each, the
// windows go on serving events.
TEST_F(PolicyEditorTest, ASavesServerWorkLeavesTheWindowsServing) {
    const Testkit::VaultTestServer::Handler save = server_.HandlerOf(kCommandSaveItem);
    // Each case names one command for the server to hold back. The third needs a lost answer
    // first, since only then does a second OK sign in again.
    const struct {
        const char* what;
        uint8_t command;
        bool answerLost;  // the first save's answer is lost: OK again signs in again
    } cases[] = {
        {"the look-up", kCommandManagedMembers, false},
        {"the save", kCommandSaveItem, false},
        {"the sign-in after a lost answer", 0x41, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from the plain handler, whatever the round before has installed.
        server_.SetHandler(kCommandSaveItem, save);
        if (c.answerLost) {
            auto once = std::make_shared<bool>(true);
            server_.SetHandler(kCommandSaveItem, [save, once](const Testkit::VaultTestServer::Request& request) {
                Testkit::VaultTestServer::Reply reply = save(request);
                reply.close = std::exchange(*once, false);
                return reply;
            });
        }
        auto editor = NewEditor("", std::string("Held ") + c.what);
        // The order of these declarations matters: hold is destroyed before held, which its
        // callbacks refer to, and both go before the editor.
        Testkit::HeldCommand held(server_, c.command);
        // hold learns through the first callback that the command has reached the server, and lets
        // it go on through the second. If the editor waited for the server on the user-interface
        // thread, no event could be served in between and Served() would be false.
        Guikit::ServedWhileHeld hold([&] { return held.Arrived(); }, [&] { held.Release(); });
        const size_t shown = Guikit::ShownMessageBoxes().size();
        // A lost answer brings a box of its own before the one that reports success, so two
        // answers are needed instead of one.
        Guikit::ScriptMessageBoxes(c.answerLost ? std::vector<int>{wxOK, wxOK} : std::vector<int>{wxOK});
        EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] {
                      Guikit::Click(editor->okButton);
                      // One OK is enough in the other cases: the callback returns, and RunModal
                      // goes on until the save has ended the dialog.
                      if (!c.answerLost) return;
                      ASSERT_TRUE(Guikit::WaitUntil(
                          [&] { return Guikit::ShownMessageBoxes().size() > shown; }, "the lost answer's box"));
                      Guikit::Click(editor->okButton);
                  }));
        // Checked first, because Served() says something only if the command really arrived and
        // was held.
        EXPECT_TRUE(hold.Arrived());
        EXPECT_TRUE(hold.Served()) << c.what << " ran on the user-interface thread";
        EXPECT_EQ("New Policy Created", Guikit::ShownMessageBoxes().back().caption);
        EXPECT_FALSE(editor->policyId.empty());
    }
    server_.SetHandler(kCommandSaveItem, save);
}

TEST_F(PolicyEditorTest, TheFlowHandsBackTheEnteredName) {
    Guikit::ScriptMessageBoxes({wxOK});
    Guikit::OnNextModal([](wxDialog& dialog) {
        auto& editor = dynamic_cast<wxPoProperties&>(dialog);
        EXPECT_EQ("Art", editor.policyNameText->GetValue());
        Guikit::Type(editor.policyNameText, " & Music");
        Guikit::Click(editor.okButton);
    });
    std::string name = "Art";
    // name goes in as the preset text and comes back as what the user entered.
    EXPECT_EQ(0, client_->ShowPolicyEditor("localhost", server_.Port(), name, "", false));
    EXPECT_EQ("Art & Music", name);

    Guikit::OnNextModal(
        [](wxDialog& dialog) { Guikit::Click(dynamic_cast<wxPoProperties&>(dialog).cancelButton); });
    // After a cancel the name keeps its value from before the call, and the single save counted
    // below is that of the first run.
    EXPECT_EQ(kCancelledByUser, client_->ShowPolicyEditor("localhost", server_.Port(), name, "", false));
    EXPECT_EQ("Art & Music", name);
    EXPECT_EQ(1u, PolicySaves());
}

TEST_F(PolicyEditorTest, NoLinkBeforeTheServerNamesThePolicy) {
    // The server still accepts the save but gives no identifier back, which leaves nothing to
    // build a link from.
    items_.HandOutPolicyIds(false);
    int mails = 0;
    // The comma expression counts the call and then returns 0 as the hook's result.
    Platform::SetShellOpenHook([&](const std::string&) { return ++mails, 0; });
    auto editor = NewEditor();
    Guikit::ScriptMessageBoxes({wxOK});
    // No click on OK is needed: the policy is saved but cannot be linked, so after the box the
    // editor ends with wxID_OK. With an identifier, a link button leaves the editor open.
    EXPECT_EQ(wxID_OK, Guikit::RunModal(*editor, [&] { Guikit::Click(editor->sendEmailButton); }));
    EXPECT_EQ(std::vector<std::string>{"Policy Link Not Available"}, Captions());
    EXPECT_EQ(0, mails);
    EXPECT_EQ(1u, PolicySaves());
}

}  // namespace
}  // namespace Varnock
