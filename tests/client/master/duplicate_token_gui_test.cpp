// The duplicate dialog on a simulated Master or GrandMaster with sources and
// blank targets: the two lists and their placeholders, what a duplicate
// holds afterwards, the refusals that write nothing, the PIN prompt of an
// old source Master, and the Master pulled out behind that prompt.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include <functional>

#include "client/master/duplicate_rules.h"
#include "client/master/duplicate_token_dialog.h"
#include "client/master/token_setting_controls.h"
#include "client/prompt/usb_portal_prompt.h"
#include "tests/client/master_fixture.h"
#include "testkit/sim_token_setup.h"
#include "token/master/management_info.h"

namespace MasterTests {
namespace {

using Varnock::wxDuplicateToken;

// The same group is put on the Master and on the source, so that its identifier can be looked for
// on the finished duplicate.
const Varnock::TokenGroup kArt{Varnock::MakeTokenId(0x101, 0x47), "Art", 1};

// The helpers that inspect a token select it by identifier with a fresh handle, so they report
// what the token holds at that moment and not what the dialog remembers of it.
class DuplicateTokenTest : public MasterDialogTest {
protected:
    static std::vector<std::string> Items(const wxChoice* choice) {
        std::vector<std::string> items;
        for (unsigned n = 0; n < choice->GetCount(); ++n) items.push_back(choice->GetString(n).utf8_string());
        return items;
    }
    // Gives the line the lists should show for this token, built with DuplicateItemText from a new
    // read. A write to the token can change the line, so it has to be asked for again afterwards.
    static std::string Item(const Testkit::TokenSimulator& sim) {
        Varnock::Token token;
        EXPECT_EQ(token.SelectById(sim.AppletId()), 0);
        return wxString(Varnock::DuplicateItemText(token.GetInfo(Varnock::kInfoDescription))).utf8_string();
    }
    static Varnock::TokenId StoredId(const Testkit::TokenSimulator& sim) {
        Varnock::Token token;
        EXPECT_EQ(token.SelectById(sim.AppletId()), 0);
        return token.GetInfo(Varnock::kInfoBasic).storedId;
    }
    // A duplicate takes over the source's stored identifier while keeping its own applet
    // identifier, so equal stored identifiers are the sign that the duplication went through.
    static bool Duplicated(const Testkit::TokenSimulator& target, const Testkit::TokenSimulator& source) {
        return StoredId(target) == StoredId(source);
    }
    // Shown message boxes from `from` on, by caption.
    static std::vector<std::string> CaptionsSince(size_t from) {
        std::vector<std::string> captions;
        const auto& boxes = Guikit::ShownMessageBoxes();
        for (size_t n = from; n < boxes.size(); ++n) captions.push_back(boxes[n].caption.utf8_string());
        return captions;
    }
    static void EnterPin(wxDialog& shown, const char* pin) {
        // The cast is to a reference, so it throws if some other dialog has come up instead of the
        // PIN prompt.
        auto& prompt = dynamic_cast<Varnock::wxUsbPortalPrompt&>(shown);
        // The prompt is not ready for typing as soon as it opens. The field must be enabled first,
        // or the PIN could be lost.
        EXPECT_TRUE(WaitFor([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }, 8000));
        Guikit::Type(prompt.pinEdit, pin);
        Guikit::Click(prompt.okButton);
    }
};

// One dialog goes through all the steps, so the state left by one step is the start of the next.
// The boxes are counted through as well: the first is at index 0, and the one for the same token
// twice at index 1.
TEST_F(DuplicateTokenTest, PlaceholdersAndTheSameTokenTwice) {
    PlugMaster(0x81, 10);
    wxDuplicateToken dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Items(dialog.sourceChoice),
                  std::vector<std::string>{"Please connect a token to duplicate..."});
        EXPECT_EQ(Items(dialog.targetChoice), std::vector<std::string>{"Please connect a blank token..."});
        // Nothing connected: there is no token to duplicate.
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ASSERT_EQ(CaptionsSince(0), std::vector<std::string>{"Token Not Found"});
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
                  "The token to be duplicated cannot be found. Please verify that this token is connected and "
                  "try again.");

        Testkit::TokenSimulator& only = Registered(kOrdinaryKind, 20, "Ann");
        // The dialog learns of the new token by polling, so the test waits for the target list to
        // grow from the placeholder alone to two entries.
        ASSERT_TRUE(WaitFor([&] { return dialog.targetChoice->GetCount() == 2; }));
        // The two lists treat their placeholders differently: the source list drops its own once
        // there is a token, while the target list keeps it at index 0 and puts the token at index
        // 1.
        EXPECT_EQ(Items(dialog.sourceChoice), std::vector<std::string>{Item(only)});
        EXPECT_EQ(dialog.sourceChoice->GetSelection(), 0);
        EXPECT_EQ(Items(dialog.targetChoice),
                  (std::vector<std::string>{"Please connect a blank token...", Item(only)}));
        // The only token is already the source, so it is not proposed as its own target. With the
        // placeholder selected there is no security level to choose.
        EXPECT_EQ(dialog.targetChoice->GetSelection(), 0);
        EXPECT_EQ(Label(dialog.sourceStatusText), "Currently registered (Teacher)");
        EXPECT_EQ(Label(dialog.targetStatusText), "none");
        EXPECT_FALSE(dialog.securityLevelChoice->IsShown());
        EXPECT_FALSE(dialog.securityLevelLabel->IsShown());
        PictureIfAsked(&dialog, "duplicate_token_one");

        // Index 1 is the token that is also the source. The dialog allows the choice and refuses
        // it only when Apply is clicked.
        Choose(dialog.targetChoice, 1);
        EXPECT_EQ(Label(dialog.targetStatusText), "Currently registered (Teacher)");
        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        EXPECT_EQ(CaptionsSince(1), std::vector<std::string>{"Invalid Token Selection"});

        // An offline level, then the placeholder as target: the level row
        // goes, and the offline rows with it.
        ASSERT_TRUE(dialog.securityLevelChoice->IsShown());
        Varnock::SelectSecurityLevel(dialog.securityLevelChoice, 17);
        // Setting a selection from code sends no event in wxWidgets, so the choice event is fired
        // by hand to make the dialog update its rows.
        Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
        EXPECT_TRUE(dialog.maxOfflineUsesSpin->IsShown());
        // The placeholder must hide the offline rows as well, although level 17 was the last level
        // chosen and would show them by itself.
        Choose(dialog.targetChoice, 0);
        EXPECT_FALSE(dialog.securityLevelChoice->IsShown());
        for (wxWindow* row : std::initializer_list<wxWindow*>{dialog.maxOfflineUsesLabel, dialog.maxOfflineUsesSpin,
                                                              dialog.disableOfflineLabel, dialog.disableOfflinePicker})
            EXPECT_FALSE(row->IsShown()) << row->GetName();
        PictureIfAsked(&dialog, "duplicate_token_placeholder_target");

        // A placeholder as source names no token, not even the one the handle last read.
        Choose(dialog.targetChoice, 0);
        Unplug(only);
        // With the token gone the target list falls back to its placeholder. The source status
        // must then read "none" and not keep the text of the token last read.
        ASSERT_TRUE(WaitFor([&] { return dialog.targetChoice->GetCount() == 1; }));
        EXPECT_EQ(Label(dialog.sourceStatusText), "none");
        Guikit::Click(dialog.closeButton);
    });
}

TEST_F(DuplicateTokenTest, DuplicateHoldsTheSourcesIdentityGroupsAndLevel) {
    PlugMaster(0x81, 10, {kArt});
    Testkit::TokenSimulator& blank = Blank(kOrdinaryKind, 21);
    Plug(blank);
    // The source is plugged in after the blank token, so its selection as source cannot come from
    // having been connected first.
    Testkit::TokenSimulator& source = Registered(Blank(kOrdinaryKind, 20), "Ann", {kArt});
    wxDuplicateToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(dialog, [&] {
        // The personalized token is proposed as source, the other as target.
        EXPECT_EQ(dialog.sourceChoice->GetStringSelection().utf8_string(), Item(source));
        EXPECT_EQ(dialog.targetChoice->GetStringSelection().utf8_string(), Item(blank));
        EXPECT_EQ(Label(dialog.targetStatusText), "Not yet registered");
        ASSERT_TRUE(dialog.securityLevelChoice->IsShown());
        // Level 17 brings up the offline rows and level 9 takes them away again. Level 9 is left
        // selected, and it is the one looked for on the target at the end.
        Varnock::SelectSecurityLevel(dialog.securityLevelChoice, 17);
        Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
        EXPECT_TRUE(dialog.maxOfflineUsesSpin->IsShown());
        Varnock::SelectSecurityLevel(dialog.securityLevelChoice, 9);
        Guikit::Fire(dialog.securityLevelChoice, wxEVT_CHOICE);
        EXPECT_FALSE(dialog.maxOfflineUsesSpin->IsShown());
        // Without the lock option the fields' contents are not written.
        dialog.descriptionText->ChangeValue("Not me");
        dialog.newPinText->ChangeValue("9999");
        PictureIfAsked(&dialog, "duplicate_token");

        Guikit::ScriptMessageBoxes({wxOK});
        Guikit::Click(dialog.applyButton);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "Duplication Complete");
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].style, wxOK | wxICON_INFORMATION);
        // Read afresh: the target's line shows its new registration.
        EXPECT_EQ(dialog.targetChoice->GetStringSelection().utf8_string(), Item(blank));
        EXPECT_EQ(Label(dialog.targetStatusText), "Currently registered (Teacher)");
        Guikit::Click(dialog.closeButton);
    });
    // A successful duplication leaves the dialog open, so the result comes from the Close button.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(Duplicated(blank, source));
    const Varnock::ManagementInfo info = Management(blank);
    EXPECT_EQ(info.securityLevel, 9);
    // A new handle reads the target, so the groups checked below come from the token itself.
    Varnock::Token duplicate;
    ASSERT_EQ(duplicate.SelectById(blank.AppletId()), 0);
    const Varnock::TokenInfo held = duplicate.GetInfo(Varnock::kInfoDescription | Varnock::kInfoGroups);
    EXPECT_TRUE(held.description.empty());
    ASSERT_EQ(held.namedGroups.size() > 0, true);
    bool art = false;
    // The token may hold other named groups besides this one, so the test searches for the
    // identifier instead of comparing the whole list.
    for (const Varnock::TokenGroup& group : held.namedGroups) art = art || group.id == kArt.id;
    EXPECT_TRUE(art);
}

TEST_F(DuplicateTokenTest, RefusalsWriteNothing) {
    using Prepare = std::function<void(Testkit::TokenSimulator & source, Testkit::TokenSimulator & target)>;
    struct Case {
        const char* name;
        bool sourceRegistered;
        // Runs before the target is plugged in and before the dialog opens, so the dialog meets
        // the token in its faulty state from the start. It is null where the registration alone
        // makes the case.
        Prepare prepare;
        const char* caption;
        long icon;
    } cases[] = {
        {"source registered elsewhere", false, nullptr, "Missing Registered Master", wxICON_EXCLAMATION},
        {"target personalized", true,
         [](Testkit::TokenSimulator&, Testkit::TokenSimulator& target) {
             Testkit::PersonalizeSimToken(target, "Bea");
         },
         "Already Personalized", wxICON_EXCLAMATION},
        {"target with PIV data", true,
         [](Testkit::TokenSimulator&, Testkit::TokenSimulator& target) {
             target.SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
         },
         "Already Provisioned", wxICON_EXCLAMATION},
        {"the source read only in part", true,
         [](Testkit::TokenSimulator& source, Testkit::TokenSimulator&) {
             // The description is still there, so the source can be listed and selected. The
             // missing group list shows only when Apply needs the whole of the source.
             source.RemoveDataObject(Varnock::kTagSecondGroupList);
         },
         "Token Not Found", wxICON_EXCLAMATION},
        {"the write fails", true,
         [](Testkit::TokenSimulator&, Testkit::TokenSimulator& target) {
             // Here the checks pass and the write of the management data is what fails, so this
             // row covers the failure after the decision to duplicate.
             target.FailPutData(Varnock::kTagManagementInfo, 0x6A80);
         },
         "Duplication Failed", wxICON_EXCLAMATION},
    };
    PlugMaster(0x81, 10);
    // Each case takes two serials, the source first: 21 and 22, then 23 and 24, and so on.
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testkit::TokenSimulator& source = Blank(kOrdinaryKind, ++serial);
        if (c.sourceRegistered) {
            Registered(source, "Ann");
        } else {
            // This personalizes the source without registering it with the connected Master.
            // Registered does both and plugs the token in, so this branch has to call Plug itself.
            Testkit::PersonalizeSimToken(source, "Ann");
            Plug(source);
        }
        Testkit::TokenSimulator& target = Blank(kOrdinaryKind, ++serial);
        if (c.prepare) c.prepare(source, target);
        Plug(target);
        wxDuplicateToken dialog(nullptr, MasterToken());
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::RunModal(dialog, [&] {
            // Source and target are chosen by their text and not left to the dialog's proposal,
            // which may differ when, for example, both tokens are personalized.
            Choose(dialog.sourceChoice, dialog.sourceChoice->FindString(wxString::FromUTF8(Item(source))));
            Choose(dialog.targetChoice, dialog.targetChoice->FindString(wxString::FromUTF8(Item(target))));
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            Guikit::Click(dialog.closeButton);
        });
        EXPECT_EQ(CaptionsSince(before), std::vector<std::string>{c.caption});
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().style, wxOK | c.icon);
        EXPECT_FALSE(Duplicated(target, source));
        // "Teacher" is the name a token shows once it is registered with this Master. Its absence
        // shows that no registration was written, a second sign beside the stored identifier.
        EXPECT_FALSE(Management(target).name88 == "Teacher");
        Unplug(source);
        Unplug(target);
    }
}

TEST_F(DuplicateTokenTest, SourceMasterOfAGrandMaster) {
    struct Case {
        const char* name;
        // Version 111 makes the source an old Master whose PIN is asked for. In the row with 114
        // no prompt is expected.
        int version;
        bool personalized;
        bool blockUntilPrompt;  // the Master block is readable only once the prompt is up
        int prompt;             // 0: no prompt expected; wxID_OK: the PIN given; wxID_CANCEL
        // An empty list means that cancelling the prompt ends the attempt without any message box.
        std::vector<std::string> captions;
        bool duplicated;
    } cases[] = {
        {"old and personalized: the PIN first, then the data",
         111,
         true,
         true,
         wxID_OK,
         {"Duplication Complete"},
         true},
        {"old, prompt cancelled", 111, true, false, wxID_CANCEL, {}, false},
        {"old and not personalized", 111, false, false, 0, {"Master Not Personalized"}, false},
        {"no duplication data", 114, true, true, 0, {"Duplication Failed"}, false},
    };
    PlugMaster(0x82, 10);
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty description stands for a source that is registered but not personalized.
        Testkit::TokenSimulator& source =
            Registered(Blank(0x81, ++serial, c.version), c.personalized ? "Room 4" : "");
        std::vector<uint8_t> block;
        // The block is copied before it is removed, so that the prompt's callback can put the same
        // content back.
        ASSERT_TRUE(source.DataObject(Varnock::kTagMasterBlock, block));
        // With the block missing, an attempt to read it before asking for the PIN would fail. For
        // version 114 no prompt comes to restore it, which is how that row reaches "Duplication
        // Failed".
        if (c.blockUntilPrompt) source.RemoveDataObject(Varnock::kTagMasterBlock);
        Testkit::TokenSimulator& target = Blank(0x81, ++serial, c.version);
        Plug(target);
        wxDuplicateToken dialog(nullptr, MasterToken());
        const size_t before = Guikit::ShownMessageBoxes().size();
        bool prompted = false;
        Guikit::RunModal(dialog, [&] {
            Choose(dialog.sourceChoice, dialog.sourceChoice->FindString(wxString::FromUTF8(Item(source))));
            Choose(dialog.targetChoice, dialog.targetChoice->FindString(wxString::FromUTF8(Item(target))));
            if (c.prompt != 0) {
                // The callback has to be registered before Apply is clicked, because the prompt
                // opens inside that click and holds it until it is closed.
                Guikit::OnNextModal([&](wxDialog& shown) {
                    prompted = true;
                    // The PIN must be asked for first, so no message box may have been shown at
                    // this point.
                    EXPECT_EQ(Guikit::ShownMessageBoxes().size(), before);
                    source.SetDataObject(Varnock::kTagMasterBlock, block);
                    if (c.prompt == wxID_OK) {
                        EnterPin(shown, kTokenPin);
                    } else {
                        Guikit::Click(dynamic_cast<Varnock::wxUsbPortalPrompt&>(shown).cancelButton);
                    }
                });
            }
            if (!c.captions.empty()) Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(dialog.applyButton);
            Guikit::Click(dialog.closeButton);
        });
        // A prompt that failed to appear, or one that appeared in a row expecting none, is caught
        // here.
        EXPECT_EQ(prompted, c.prompt != 0);
        EXPECT_EQ(CaptionsSince(before), c.captions);
        if (c.captions == std::vector<std::string>{"Duplication Failed"}) {
            // Missing duplication data is reported with the error icon, unlike the failed write in
            // RefusalsWriteNothing, which has the same caption but the exclamation icon.
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().style, wxOK | wxICON_ERROR);
        }
        EXPECT_EQ(Duplicated(target, source), c.duplicated);
        Unplug(source);
        Unplug(target);
    }
}

TEST_F(DuplicateTokenTest, GrandMasterPulledOutDuringTheSourcesPinPrompt) {
    PlugMaster(0x82, 10);
    Testkit::TokenSimulator& source = Registered(Blank(0x81, 20, 111), "Room 4");
    Testkit::TokenSimulator& target = Blank(0x81, 21, 111);
    Plug(target);
    wxDuplicateToken dialog(nullptr, MasterToken());
    const int result = Guikit::RunModal(
        dialog,
        [&] {
            Choose(dialog.sourceChoice, dialog.sourceChoice->FindString(wxString::FromUTF8(Item(source))));
            Choose(dialog.targetChoice, dialog.targetChoice->FindString(wxString::FromUTF8(Item(target))));
            // The Master goes away while a second dialog is open on top of the duplicate dialog.
            // The outer dialog must not end beneath the prompt, but has to end once the prompt is
            // closed.
            Guikit::OnNextModal([&](wxDialog& shown) {
                UnplugMaster();
                // The condition is never true, so this runs for its full 1200 milliseconds and its
                // result is of no interest.
                WaitFor([] { return false; }, 1200);  // the poll's ticks pass while the prompt is up
                EXPECT_TRUE(shown.IsModal());
                Guikit::Click(dynamic_cast<Varnock::wxUsbPortalPrompt&>(shown).cancelButton);
            });
            // Close is not clicked after this. The dialog must end by itself, and the result below
            // tells this apart from an ordinary cancel.
            Guikit::Click(dialog.applyButton);
        },
        20);
    EXPECT_EQ(result, Varnock::kRepeatMasterOperation);
    EXPECT_FALSE(Duplicated(target, source));
}

}  // namespace
}  // namespace MasterTests
