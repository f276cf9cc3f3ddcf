// The soft-token user chooser on screen.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <filesystem>
#include <fstream>

#include "account/enrolment/add_soft_token_dlg.h"
#include "account/sign_in/choose_soft_token_dlg.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/strings.h"
#include "tests/account/wizard_fixture.h"

namespace {

using Varnock::TokenId;

// The same identifier appears in two text forms: F1-00-00-10-00 in the list and in messages,
// F100001000 in requests to the account service.
const TokenId kAnn{{0xF1, 0x00, 0x00, 0x10, 0x00}};
const TokenId kBob{{0xF1, 0x00, 0x00, 0x20, 0x00}};
const TokenId kNull{{0, 0, 0, 0, 0}};
constexpr char kPin[] = "chooser-pin";

// Drives the real dialog by control number: 3201 is the list, 3229 the row of links, 1 the
// "Continue" button. The dialog returns 1 when it ends with an answer in Current(), which may be
// the null identifier, and 2 when it is cancelled.
class Chooser : public WizardTest {
protected:
    wxListCtrl* List(wxWindow& dialog) { return static_cast<wxListCtrl*>(dialog.FindWindow(3201)); }
    // Gives -1 when no row is selected.
    long Selected(wxWindow& dialog) {
        return List(dialog)->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    }
    // Activates link "add", "del" or "pin".
    void Link(wxWindow& dialog, int index) {
        static_cast<Dlgkit::LinkControl*>(dialog.FindWindow(3229))->ActivateLink(index);
    }
    void Select(wxWindow& dialog, long row) {
        List(dialog)->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Soft tokens are listed newest file first, by seconds: make one an hour older.
    static void Age(const TokenId& id) {
        const std::filesystem::path path = Varnock::SoftTokenFilePath(&id);
        std::filesystem::last_write_time(path,
                                         std::filesystem::last_write_time(path) - std::chrono::hours(1));
    }
    // Making Ann's file older fixes the order: Bob is row 0 and Ann row 1. Without that, two files
    // written within the same second would have no certain order.
    void StoreTwo() {
        StoreVerifiedToken(kAnn, "ann@example.test", kPin);
        StoreVerifiedToken(kBob, "bob@example.test", kPin);
        Age(kAnn);
    }
};

TEST_F(Chooser, NoSoftTokenLeftEndsAtOnceWithTheNullIdentifier) {
    // The entry names Ann's token, but no file was stored for it, so the list has nothing to show.
    Varnock::SoftTokenListEntry entry;
    entry.token_id = kAnn;
    entry.host = "localhost";
    entry.port = vault_server_->Port();
    CChooseSoftTokenDlg chooser(vault_, entry);
    // Called directly, with no script of clicks, because the dialog has to end without any input.
    EXPECT_EQ(chooser.DoModal(nullptr), 1);
    EXPECT_EQ(chooser.Current().token_id, kNull);
}

TEST_F(Chooser, ListsTheServersTokensAndKeepsOrFindsTheCurrentOne) {
    StoreTwo();
    Varnock::SoftTokenListEntry gone = EntryOf(kAnn);
    // An identifier that has no file here, while the rest of the entry is still Ann's.
    gone.token_id = TokenId{{0xF1, 0, 0, 0x99, 0}};
    CChooseSoftTokenDlg chooser(vault_, gone);
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        ASSERT_EQ(List(chooser)->GetItemCount(), 2);
        EXPECT_EQ(List(chooser)->GetItemText(0, 1), "F1-00-00-20-00") << "newest first";
        EXPECT_EQ(Selected(chooser), 0) << "the newest stands in for a token that is gone";
        AccountScreen::SavePictureIfAsked(&chooser, "chooser");
        // "Continue" with no row selected keeps the current entry.
        List(chooser)->SetItemState(0, 0, wxLIST_STATE_SELECTED);
        Guikit::Click(chooser.FindWindow(1));
    });
    EXPECT_EQ(rc, 1);
    // Row 0 was selected when the dialog opened and had already become the current entry, so
    // clearing the selection does not bring back the missing token.
    EXPECT_EQ(chooser.Current().token_id, kBob);

    // Opened on Bob, row 0, then moved to Ann, row 1: this time the answer must follow the user's
    // choice.
    CChooseSoftTokenDlg pick(vault_, EntryOf(kBob));
    EXPECT_EQ(AccountScreen::RunDialog(pick,
                                       [&] {
                                           EXPECT_EQ(Selected(pick), 0);
                                           Select(pick, 1);
                                           Guikit::Click(pick.FindWindow(1));
                                       }),
              1);
    EXPECT_EQ(pick.Current().token_id, kAnn);
    EXPECT_TRUE(pick.NewPin().empty());
}

// A damaged file among the soft tokens: set aside and told by name, once,
// while the readable ones are listed as ever.
TEST_F(Chooser, ADamagedFileIsToldAndSetAside) {
    StoreTwo();
    const TokenId damaged{{0xF1, 0x00, 0x00, 0x30, 0x00}};
    // Too short and not in the token format, so reading this file fails while its name still gives
    // the identifier for the message.
    std::ofstream(Varnock::SoftTokenFilePath(&damaged)) << "cut sh";
    Guikit::ScriptMessageBoxes({wxOK});
    CChooseSoftTokenDlg chooser(vault_, EntryOf(kAnn));
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        EXPECT_EQ(List(chooser)->GetItemCount(), 2);
        Guikit::Click(chooser.FindWindow(1));
    });
    EXPECT_EQ(rc, 1);
    const std::string kept = Varnock::SoftTokenFilePath(&damaged) + ".damaged";
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
              "The Soft-Token file F1-00-00-30-00 is damaged and cannot be used. It has been kept as " + kept + ".");
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(Chooser, DeletingAskFirstRemovesFromServiceAndDiskAndTheLastOneEnds) {
    StoreTwo();
    CChooseSoftTokenDlg chooser(vault_, EntryOf(kAnn));
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        // Three rounds: "No" leaves both rows, the first "Yes" removes Ann, the second removes
        // Bob. With no token left the dialog ends without a click on "Continue".
        Guikit::ScriptMessageBoxes({wxNO});
        Link(chooser, 1);
        ASSERT_TRUE(WaitFor([] { return Guikit::ShownMessageBoxes().size() == 1; }));
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
                  LoadFormattedString(3183, std::wstring(L"ann@example.test")));
        EXPECT_EQ(List(chooser)->GetItemCount(), 2);
        Guikit::ScriptMessageBoxes({wxYES});
        Link(chooser, 1);
        ASSERT_TRUE(WaitFor([&] { return List(chooser)->GetItemCount() == 1; }));
        Guikit::ScriptMessageBoxes({wxYES});
        Link(chooser, 1);
        ASSERT_TRUE(WaitForEnd(chooser));
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(chooser.Current().token_id, kNull);
    const auto removed = service_->RequestsOf("remove-soft-token.php");
    // One request for each confirmed deletion; the one answered "No" sent nothing.
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].fields.at("softtoken"), "F100001000");
    EXPECT_EQ(removed[0].fields.at("email"), "ann@example.test");
    EXPECT_TRUE(Varnock::EnumerateSoftTokenFiles().empty());
}

TEST_F(Chooser, AnotherServersTokenIsDeletedWithoutARequestAndCannotBeAdded) {
    Varnock::VaultClient creator;
    ASSERT_EQ(creator.CreateSoftToken("localhost", vault_server_->Port(), kAnn, 1, "ann@example.test", kPin,
                                      "", false),
              0);
    ASSERT_EQ(creator.CreateSoftToken("localhost", vault_server_->Port(), kBob, 1, "bob@example.test", kPin,
                                      "", false),
              0);
    // Both tokens were made for localhost. Changing the configured vault host afterwards turns
    // them into tokens of another server.
    SetAccountSetting("vault_host", "vault.test.invalid");
    CChooseSoftTokenDlg chooser(vault_, EntryOf(kAnn));
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        Guikit::ScriptMessageBoxes({wxOK});
        Link(chooser, 0);
        ASSERT_TRUE(WaitFor([] { return Guikit::ShownMessageBoxes().size() == 1; }));
        // The add link gives only this message and opens no wizard, so the single scripted answer
        // is enough.
        EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, LoadStringEntry(3232));
        Select(chooser, 1);
        Guikit::ScriptMessageBoxes({wxYES});
        Link(chooser, 1);
        ASSERT_TRUE(WaitFor([&] { return List(chooser)->GetItemCount() == 1; }));
        Guikit::PressEscape(&chooser);
    });
    EXPECT_EQ(rc, 2);
    // Deleting such a token removes its file only; the account service is not told.
    EXPECT_TRUE(service_->Requests().empty());
    Varnock::SoftTokenAssociation record;
    // 2 means the file is gone, 0 that it could be read: only the selected token was deleted.
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kAnn, record), 2);
    EXPECT_EQ(Varnock::ReadSoftTokenFile(kBob, record), 0);
}

TEST_F(Chooser, AddingGivesTheNewestTokenOfTheComputerAndItsPin) {
    StoreVerifiedToken(kAnn, "ann@example.test", kPin);
    // Ann's file must be older, because the chooser answers with the newest token on the computer
    // and that has to be the one added below.
    Age(kAnn);
    // The number is the next identifier the service hands out: 0xF100003000 comes back as
    // F1-00-00-30-00.
    service_->SetNextSoftToken(0xF100003000ULL, 0);
    service_->AddAccount("cy@example.test", {});
    CChooseSoftTokenDlg chooser(vault_, EntryOf(kAnn));
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        // Registered before the link is activated: the wizard is modal and runs inside that call,
        // so its steps must already be waiting for it.
        Guikit::OnNextModal([&](wxDialog& dialog) {
            auto& wizard = static_cast<CAddSoftTokenDlg&>(dialog);
            ASSERT_TRUE(WaitFor([&] { return wizard.IsShownOnScreen(); }));
            EXPECT_FALSE(chooser.IsShown()) << "the chooser hides while the wizard runs";
            Fill(wizard, kCtlEmail, "cy@example.test");
            Fill(wizard, kCtlNewPin, "cy-pin");
            Fill(wizard, kCtlConfirmPin, "cy-pin");
            ClickOk(wizard);
            ASSERT_TRUE(WaitForPage(wizard, 6));
            Fill(wizard, kCtlPhone, "5550100");
            ClickOk(wizard);
            ASSERT_TRUE(WaitForPage(wizard, 7));
            Fill(wizard, kCtlCode, "123456");
            ClickOk(wizard);
            ASSERT_TRUE(WaitForEnd(wizard));
        });
        Link(chooser, 0);
        // A finished wizard also ends the chooser, with no click on "Continue".
        ASSERT_TRUE(WaitForEnd(chooser));
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(chooser.Current().token_id, (TokenId{{0xF1, 0, 0, 0x30, 0}}));
    EXPECT_EQ(std::string(chooser.NewPin()), "cy-pin");
    // A real login shows that the identifier and the PIN handed back belong together.
    EXPECT_EQ(LoginWith(chooser.Current().token_id, "cy-pin"), 0);
}

TEST_F(Chooser, ChangePinRunsTheWizardAndListsAgain) {
    StoreTwo();
    CChooseSoftTokenDlg chooser(vault_, EntryOf(kAnn));
    const int rc = AccountScreen::RunDialog(chooser, [&] {
        // The chooser opened on Ann. Selecting Bob first shows that the wizard takes its address
        // from the selected row, not from the entry passed in.
        Select(chooser, 0);
        Guikit::OnNextModal([&](wxDialog& dialog) {
            auto& wizard = static_cast<CAddSoftTokenDlg&>(dialog);
            ASSERT_TRUE(WaitFor([&] { return wizard.IsShownOnScreen(); }));
            EXPECT_EQ(wizard.CurrentPage(), 2);
            EXPECT_EQ(Edit(wizard, kCtlEmail)->GetValue(), "bob@example.test");
            Guikit::PressEscape(&wizard);
        });
        Link(chooser, 2);
        // The chooser is hidden during the wizard, so its return marks the point where the list
        // can be read again. Cancelling the wizard leaves both tokens and does not end the
        // chooser.
        ASSERT_TRUE(WaitFor([&] { return chooser.IsShown(); }));
        EXPECT_EQ(List(chooser)->GetItemCount(), 2);
        Guikit::Click(chooser.FindWindow(1));
    });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(chooser.Current().token_id, kBob);
}

}  // namespace
