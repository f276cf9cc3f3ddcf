// A server's soft-token link, through the dispatcher: creation and reset of
// a soft token on this computer with the test server, the requests that
// conflict with the soft tokens stored here, the questions declined and the
// form cancelled, and the form's own checks. With TOLVANE_PICTURE_DIR set,
// the form in its two modes is saved there.
#include <sys/stat.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/links/change_soft_token_dialog.h"
#include "client/token_ui.h"
#include "testkit/held_command.h"
#include "testkit/login_router.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"
#include "tests/guikit/served_while_held.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/status.h"

namespace Varnock {
namespace {

const TokenId kSoft{{0xF1, 0x00, 0x00, 0x00, 0x2A}};
// The same identifier as kSoft, in ten hexadecimal digits. It has no rst part, so whether the link
// means creation or reset depends on what is stored here; tests append &rst=0 or &rst=1 to demand
// one of them.
constexpr char kSoftValue[] = "F10000002A&cnt=0000002A";
constexpr char kAccount[] = "ann@school.test";
constexpr char kOldPin[] = "old pass 1";

constexpr char kCreateQuestion[] =
    "A remote server is attempting to create a new Soft-Token on this computer. Would you like to continue?";
// The account inside this text is the stored one, so it has to stay equal to kAccount.
constexpr char kResetQuestion[] =
    "A remote server is attempting to reset the PIN for the 'ann@school.test' Soft-Token on this computer. "
    "Would you like to continue?";

// What the user does in the form, once it is up.
struct FormInput {
    std::string userName;  // typed after what the form shows
    std::string pin;
    bool cancel = false;
};

// Fixture for links that reach the client through ProcessVaultLink. It adds a second server,
// softServer_, to the base fixture's server_; tests script the message boxes and the form first,
// then process a link, then look at the boxes, the local file and the server's own record.
class SoftTokenRequest : public TokenClientTest {
protected:
    void SetUp() override {
        // The base part runs first because client_, used below, belongs to it. If the server does
        // not start, the fatal assertion keeps the test body from running.
        TokenClientTest::SetUp();
        ASSERT_TRUE(softServer_.Start());
        client_->SetParentWindow(&owner_);
    }
    void TearDown() override {
        softServer_.Stop();
        TokenClientTest::TearDown();
    }

    // Port 0 stands for softServer_'s port, which is known only once SetUp has started the server.
    // Another port makes the link name a server that the stored soft token does not belong to.
    VaultLink SoftLink(const std::string& value, int port = 0) const {
        return ParseVaultLink("vnv://localhost:" + std::to_string(port ? port : softServer_.Port()) +
                              "/?softtoken=" + value);
    }
    // The soft token as an earlier request left it on this computer.
    void StoreSoftToken(int port = 0) {
        // Uses its own VaultClient and no form, so no box or dialog is recorded. A failed
        // assertion here leaves only this helper; the test that called it goes on.
        VaultClient vault;
        ASSERT_EQ(vault.CreateSoftToken("localhost", port ? port : softServer_.Port(), kSoft, 7, kAccount,
                                        kOldPin, "", false),
                  0);
    }
    // The file name is the identifier with separators, F1-00-00-00-2A.dat for kSoft.
    std::string FilePath() const {
        return dataHome_ + "/Varnock/SoftTokens/" + FormatTokenId(kSoft) + ".dat";
    }
    bool Stored() const { return std::filesystem::exists(FilePath()); }
    // The server refuses the soft token's registration.
    void RefuseRegistration() {
        // Only command 0x43 is replaced, so logins still work and a test can show afterwards that
        // the old PIN opens the soft token.
        softServer_.SetHandler(0x43, [](const Testkit::VaultTestServer::Request&) {
            Testkit::VaultTestServer::Reply refused;
            refused.status = kErrorAccessDenied;
            return refused;
        });
    }
    // The pass phrase opens the stored soft token with its server.
    int LogInWith(const std::string& pin) {
        // A fresh client makes the login depend on the file and the server, not on state held by
        // client_. It opens a connection to softServer_, so tests that compare connection counts
        // must do so before calling it. A failed connection returns its own code, which differs
        // from 0 just as a refused login does.
        VaultClient vault;
        if (int rc = vault.Connect("localhost", softServer_.Port(), 5000); rc != 0) return rc;
        return vault.LoginWithSoftToken(kSoft, pin, "");
    }
    std::string StoredAccount() {
        for (const SoftTokenListEntry& entry : client_->vaultClient.ListSoftTokens("", 443))
            if (entry.token_id == kSoft) return entry.account;
        // A visible marker instead of an empty string, so that a missing entry cannot pass for an
        // entry with an empty account.
        return "(none)";
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        // Covers the boxes shown since the test began, which lets a test compare the whole
        // sequence and so prove that no further box appeared.
        for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
            captions.push_back(box.caption.utf8_string());
        return captions;
    }

    // Fills the next form as `input` says; `seen` receives the form's title,
    // user name and whether the new PIN's edit had the focus.
    struct Seen {
        // The defaults are the failing values: if the form does not appear, shown and pinFocused
        // stay false and oldPinShown stays true, and the expectations on them fail.
        bool shown = false;
        std::string title, userName;
        bool pinFocused = false, oldPinShown = true;
    };
    void FillNextForm(const FormInput& input, Seen& seen) {
        // Only registers the handler; it runs later, inside the modal loop that ProcessVaultLink
        // starts, so this call has to come first. The input is copied because callers pass
        // temporaries, while seen is held by reference and must outlive the form.
        Guikit::OnNextModal([this, input, &seen](wxDialog& dialog) {
            auto* form = dynamic_cast<wxChangeSoftToken*>(&dialog);
            if (form == nullptr) return Guikit::Fail("the modal dialog is not the soft-token form");
            seen.shown = true;
            // The form must belong to the window given to SetParentWindow and work on the client
            // that received the link, not on another one.
            EXPECT_EQ(form->GetParent(), &owner_);
            EXPECT_EQ(form->tokenClient, client_.get());
            // Everything stored in seen is read before the first Type call, so it describes the
            // form as it opened and not as the test filled it.
            Guikit::Settle();
            seen.title = form->GetTitle().utf8_string();
            seen.userName = form->userNameEdit->GetValue().utf8_string();
            seen.pinFocused = wxWindow::FindFocus() == form->newPinEdit;
            seen.oldPinShown = form->oldPinLabel->IsShown() || form->oldPinEdit->IsShown();
            if (const char* dir = std::getenv("TOLVANE_PICTURE_DIR")) {
                // The name tells the two modes apart: creation opens with an empty user name,
                // reset with the stored account. Repeated runs of one mode write to the same file.
                const std::string name = seen.userName.empty() ? "soft-token-create" : "soft-token-reset";
                EXPECT_TRUE(Guikit::SavePicture(form, std::string(dir) + "/" + name + ".png"));
            }
            if (!input.userName.empty()) Guikit::Type(form->userNameEdit, input.userName);
            Guikit::Type(form->newPinEdit, input.pin);
            Guikit::Type(form->verifyPinEdit, input.pin);
            // Must come last, since the click can end the dialog. Both PIN fields got the same
            // text, so OK passes the form's comparison of them.
            Guikit::Click(input.cancel ? form->cancelButton : form->okButton);
        });
    }

    wxDialog owner_{nullptr, wxID_ANY, "Owner"};
    // The server of the soft tokens, with both kinds of login as the demo's has them.
    Testkit::VaultTestServer softServer_{{}};
    // Declaration order matters here: router_ is built on softServer_, and softLogins_ refers into
    // router_, so each needs the one above it to exist already.
    Testkit::LoginRouter router_{softServer_};
    Testkit::LoginService& softLogins_ = router_.Soft();
};

TEST_F(SoftTokenRequest, RequestsThatConflictWithTheStoreOrAreDeclinedChangeNothing) {
    const int otherPort = server_.Port();  // a server this soft token does not belong to
    struct Case {
        const char* name;
        bool stored;  // the soft token is on this computer for the link's server
        std::string value;
        // Replies for the boxes in the order they appear. The malformed value has none, as it must
        // be refused before anything is asked.
        std::vector<int> answers;
        const char* caption;  // of the one box shown, or null
        long style;
        int result;
        int port = 0;
    } cases[] = {
        {"reset of a soft token not stored",
         false,
         std::string(kSoftValue) + "&rst=1",
         {wxOK},
         "Soft-Token Not Found",
         wxOK | wxICON_EXCLAMATION,
         kCancelledByUser},
        {"creation of one stored",
         true,
         std::string(kSoftValue) + "&rst=0",
         {wxOK},
         "Soft-Token Already Exists",
         wxOK | wxICON_EXCLAMATION,
         kCancelledByUser},
        {"reset for another server",
         true,
         std::string(kSoftValue) + "&rst=1",
         {wxOK},
         "Soft-Token Not Found",
         wxOK | wxICON_EXCLAMATION,
         kCancelledByUser,
         otherPort},
        {"creation declined",
         false,
         kSoftValue,
         {wxNO},
         "Creating Soft-Token",
         wxYES_NO | wxICON_INFORMATION,
         kCancelledByUser},
        {"required creation declined",
         false,
         std::string(kSoftValue) + "&rst=0",
         {wxNO},
         "Creating Soft-Token",
         wxYES_NO | wxICON_INFORMATION,
         kCancelledByUser},
        {"reset declined",
         true,
         kSoftValue,
         {wxNO},
         "Resetting Soft-Token PIN",
         wxYES_NO | wxICON_INFORMATION,
         kCancelledByUser},
        {"required reset declined",
         true,
         std::string(kSoftValue) + "&rst=1",
         {wxNO},
         "Resetting Soft-Token PIN",
         wxYES_NO | wxICON_INFORMATION,
         kCancelledByUser},
        {"malformed value", false, "F10000002A&cnt=0000002A&rst=2", {}, nullptr, 0, kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row without the file, whatever the row before left behind; removing a file
        // that does not exist is no error.
        std::filesystem::remove(FilePath());
        if (c.stored) StoreSoftToken();
        const size_t shown = Guikit::ShownMessageBoxes().size();
        // Counted after StoreSoftToken, whose own traffic must not be charged to the link. Both
        // servers are added up because one row sends the link to server_.
        const int connections = softServer_.Connections() + server_.Connections();
        Guikit::ScriptMessageBoxes(c.answers);
        EXPECT_EQ(client_->ProcessVaultLink(SoftLink(c.value, c.port)), c.result);
        // Exactly one new box, or none for the malformed value. It is fatal because back() below
        // would otherwise read an older box or an empty list.
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + (c.caption ? 1 : 0));
        if (c.caption) {
            const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
            EXPECT_EQ(box.caption, c.caption);
            EXPECT_EQ(box.style, c.style);
            EXPECT_EQ(box.parent, &owner_);
        }
        // Has to precede LogInWith below, which connects and would raise the count.
        EXPECT_EQ(softServer_.Connections() + server_.Connections(), connections) << "nothing is connected";
        EXPECT_EQ(Stored(), c.stored);
        if (c.stored) {
            EXPECT_EQ(StoredAccount(), kAccount);
            EXPECT_EQ(LogInWith(kOldPin), 0) << "the stored soft token still opens with its PIN";
        }
    }
    const std::vector<MessageBoxRequest>& boxes = Guikit::ShownMessageBoxes();
    // Box numbers equal row numbers, since each of the first seven rows shows exactly one box: 0
    // is the reset of a missing soft token, 1 the creation of a stored one, 3 and 5 the declined
    // questions. Inserting or moving a row shifts these indexes.
    EXPECT_EQ(boxes[0].message,
              "A remote server is attempting to reset a Soft-Token that does not exist on this computer. "
              "Please run "
              "this operation again from the device which already has the Soft-Token.");
    EXPECT_EQ(
        boxes[1].message,
        "A remote server is attempting to create a Soft-Token that already exists on this computer. The "
        "operation cannot be completed.");
    EXPECT_EQ(boxes[3].message, kCreateQuestion);
    EXPECT_EQ(boxes[5].message, kResetQuestion);
}

TEST_F(SoftTokenRequest, CreationRegistersTheSoftTokenAndWritesItsFile) {
    for (const char* mode : {"", "&rst=0"}) {
        SCOPED_TRACE(std::string("mode \"") + mode + "\"");
        std::filesystem::remove(FilePath());
        // Clears the server's record of the first pass; otherwise the check below that the server
        // registered the soft token would succeed in the second pass without a new registration.
        softLogins_.ForgetSoftToken(kSoft);
        // YES answers the question before the form, and OK closes the success box after it.
        Guikit::ScriptMessageBoxes({wxYES, wxOK});
        Seen seen;
        FillNextForm({"bo@school.test", "new pass 2"}, seen);
        ASSERT_EQ(client_->ProcessVaultLink(SoftLink(std::string(kSoftValue) + mode)), 0);
        EXPECT_EQ(seen.title, "Create Soft-Token");
        EXPECT_FALSE(seen.oldPinShown);
        EXPECT_EQ(seen.userName, "");
        const std::vector<MessageBoxRequest>& boxes = Guikit::ShownMessageBoxes();
        // Guards the access to the last two boxes. They are counted from the end because the list
        // keeps growing over both passes.
        ASSERT_GE(boxes.size(), 2u);
        const MessageBoxRequest& done = boxes.back();
        EXPECT_EQ(boxes[boxes.size() - 2].message, kCreateQuestion);
        EXPECT_EQ(done.caption, "Soft-Token Created");
        EXPECT_EQ(done.message, "A new Soft-Token was successfully created on this computer.");
        EXPECT_EQ(done.style, wxOK | wxICON_INFORMATION);

        // The file is the user's alone, in this test's data folder.
        struct stat info {};
        ASSERT_EQ(::stat(FilePath().c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions, which must be read and
        // write for the owner and nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(StoredAccount(), "bo@school.test");
        const std::vector<SoftTokenListEntry> listed =
            client_->vaultClient.ListSoftTokens("localhost", softServer_.Port());
        // Here the list is asked for this server's host and port, so the entry must be filed under
        // the server named in the link.
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].token_id, kSoft);
        // Fatal, because the next line reads the account out of the optional.
        ASSERT_TRUE(softLogins_.SoftToken(kSoft).has_value()) << "the server registered it";
        EXPECT_EQ(softLogins_.SoftToken(kSoft)->account, "bo@school.test");
        // Ties the file and the server's record together: the PIN typed in the form must open the
        // new soft token.
        EXPECT_EQ(LogInWith("new pass 2"), 0);
    }
}

// The creation talks to the server from a worker: with its registration
// held by the server, the windows go on serving events.
TEST_F(SoftTokenRequest, CreationServesEventsWhileTheServerHoldsIt) {
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    Seen seen;
    FillNextForm({"bo@school.test", "new pass 2"}, seen);
    // Both helpers have to exist before the link is processed, as ProcessVaultLink returns only
    // when the creation is over. The first holds command 0x43 at the server; the second gets the
    // means to see it arrive and to release it.
    Testkit::HeldCommand held(softServer_, 0x43);
    Guikit::ServedWhileHeld hold([&] { return held.Arrived(); }, [&] { held.Release(); });
    ASSERT_EQ(client_->ProcessVaultLink(SoftLink(kSoftValue)), 0);
    // Shows that the command really was held; without that, events being served would say nothing
    // about the creation itself.
    EXPECT_TRUE(hold.Arrived());
    EXPECT_TRUE(hold.Served()) << "the creation ran on the user-interface thread";
    EXPECT_TRUE(softLogins_.SoftToken(kSoft).has_value()) << "the server registered it";
}

TEST_F(SoftTokenRequest, ResetKeepsTheAccountUnlessTheUserEditsIt) {
    struct Case {
        const char* mode;
        std::string typed;  // added to the account the form shows
        std::string account;
    } cases[] = {
        {"", "", kAccount},
        {"&rst=1", "", kAccount},
        {"&rst=1", ".b", std::string(kAccount) + ".b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode \"") + c.mode + "\", typed \"" + c.typed + "\"");
        std::filesystem::remove(FilePath());
        // Stored anew for each row, as the previous reset replaced the PIN and may have changed
        // the account.
        StoreSoftToken();
        Guikit::ScriptMessageBoxes({wxYES, wxOK});
        Seen seen;
        FillNextForm({c.typed, "reset pass 3"}, seen);
        ASSERT_EQ(client_->ProcessVaultLink(SoftLink(std::string(kSoftValue) + c.mode)), 0);
        EXPECT_EQ(seen.title, "Reset Soft-Token");
        EXPECT_EQ(seen.userName, kAccount);
        // The account is already filled in, so the form opens with the focus on the first field
        // the user still has to complete.
        EXPECT_TRUE(seen.pinFocused);
        EXPECT_FALSE(seen.oldPinShown);
        const std::vector<MessageBoxRequest>& boxes = Guikit::ShownMessageBoxes();
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[boxes.size() - 2].message, kResetQuestion);
        EXPECT_EQ(boxes.back().caption, "Soft-Token Changed");
        EXPECT_EQ(boxes.back().message, "The Soft-Token PIN was successfully updated.");
        EXPECT_EQ(boxes.back().style, wxOK | wxICON_INFORMATION);
        // The account is checked on both sides: in the file here, and in the server's record on
        // the next line.
        EXPECT_EQ(StoredAccount(), c.account);
        EXPECT_EQ(softLogins_.SoftToken(kSoft)->account, c.account);
        EXPECT_EQ(LogInWith("reset pass 3"), 0);
        // The new PIN working is not enough; the old one must have stopped working too.
        EXPECT_NE(LogInWith(kOldPin), 0);
    }
}

TEST_F(SoftTokenRequest, CancelledFormConnectsNothing) {
    StoreSoftToken();
    const int connections = softServer_.Connections();
    // The two values take different paths: the F2 soft token is not stored, so its form creates,
    // while the second is stored and its form resets. The single YES is for the question, and
    // cancelling adds no box to answer.
    for (const char* value : {"F20000002A&cnt=00000001", kSoftValue}) {
        SCOPED_TRACE(value);
        Guikit::ScriptMessageBoxes({wxYES});
        Seen seen;
        FillNextForm({"someone", "typed pass", true}, seen);
        EXPECT_EQ(client_->ProcessVaultLink(SoftLink(value)), kCancelledByUser);
        // Proves that the cancellation came from the form, since a declined question returns the
        // same code.
        EXPECT_TRUE(seen.shown);
    }
    // Compared before LogInWith at the end, which makes a connection of its own.
    EXPECT_EQ(softServer_.Connections(), connections);
    EXPECT_FALSE(std::filesystem::exists(dataHome_ + "/Varnock/SoftTokens/F2-00-00-00-2A.dat"));
    EXPECT_EQ(StoredAccount(), kAccount);
    EXPECT_EQ(LogInWith(kOldPin), 0);
}

TEST_F(SoftTokenRequest, RefusedRegistrationReturnsTheServersCodeAndKeepsTheStoredSoftToken) {
    StoreSoftToken();
    RefuseRegistration();
    Guikit::ScriptMessageBoxes({wxYES});
    Seen seen;
    FillNextForm({"", "reset pass 4"}, seen);
    // Called directly, ProcessVaultLink hands the server's code back and shows no failure box;
    // telling the user is left to its caller.
    EXPECT_EQ(client_->ProcessVaultLink(SoftLink(kSoftValue)), kErrorAccessDenied);
    EXPECT_EQ(Captions(), std::vector<std::string>{"Resetting Soft-Token PIN"}) << "no success box";
    EXPECT_EQ(StoredAccount(), kAccount);
    // The refusal must leave the old file usable: a file rewritten before the server agreed would
    // no longer open with this PIN.
    EXPECT_EQ(LogInWith(kOldPin), 0);
}

// Through the dispatcher for a page's link, the failed reset is told once:
// the old PIN stays, and the user knows it.
TEST_F(SoftTokenRequest, AFailedResetIsToldOnceAndTheOldPinStays) {
    StoreSoftToken();
    RefuseRegistration();
    // The OK is for the failure box, which ProcessUserLink adds to the question.
    Guikit::ScriptMessageBoxes({wxYES, wxOK});
    Seen seen;
    FillNextForm({"", "reset pass 4"}, seen);
    // Not kErrorAccessDenied as from ProcessVaultLink: the box has already reported the failure,
    // and the caller receives the code of a cancelled request.
    EXPECT_EQ(ProcessUserLink(*client_, SoftLink(std::string(kSoftValue) + "&rst=1")), kCancelledByUser);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Resetting Soft-Token PIN", "Operation Failed"}));
    EXPECT_EQ(Guikit::ShownMessageBoxes().back().message, "Failed to reset the Soft-Token PIN. Access is denied.\n");
    EXPECT_EQ(LogInWith(kOldPin), 0);
}

// The form's checks, in order, each leaving the form open with the focus on
// the field to mend.
TEST(SoftTokenForm, ChecksInOrder) {
    struct Case {
        const char* name;
        // Rows with several mistakes fix the order of the checks: with nothing given the name is
        // reported, with only a verification the new PIN, and with only a new PIN the missing
        // verification rather than a mismatch.
        std::string userName, newPin, verifyPin;
        const char* caption;  // null: accepted
        const char* message;
        // A pointer to member rather than to a control, because each row builds its own form;
        // form.*c.focus then finds the field in that form.
        wxTextCtrl* wxChangeSoftToken::*focus;
        bool selected;
    } cases[] = {
        {"nothing given", "", "", "", "Invalid User Name", "A user name must be specified to continue.",
         &wxChangeSoftToken::userNameEdit, false},
        {"PINs without a name", "", "1234", "1234", "Invalid User Name",
         "A user name must be specified to continue.", &wxChangeSoftToken::userNameEdit, false},
        {"no new PIN", "ann", "", "1234", "Invalid PIN", "A new PIN must be specified to continue.",
         &wxChangeSoftToken::newPinEdit, false},
        {"no verification", "ann", "1234", "", "Invalid PIN",
         "The PIN must be entered again in order to continue.", &wxChangeSoftToken::verifyPinEdit, false},
        {"PINs differ", "ann", "1234", "1243", "Invalid PIN", "The new PINs do not match.",
         &wxChangeSoftToken::newPinEdit, true},
        {"PINs differ in case", "ann", "pass", "Pass", "Invalid PIN", "The new PINs do not match.",
         &wxChangeSoftToken::newPinEdit, true},
        {"accepted", "ann", "1234", "1234", nullptr, nullptr, nullptr, false},
    };
    TokenClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxChangeSoftToken form(nullptr, &client);
        // The title of a form opened on its own; the create and reset titles belong to forms
        // opened by a link.
        EXPECT_EQ(form.GetTitle(), "Change Soft-Token PIN");
        bool stayedOpen = false;
        wxWindow* focus = nullptr;
        bool selected = false;
        if (c.caption) Guikit::ScriptMessageBoxes({wxOK});
        const int ended = Guikit::RunModal(form, [&] {
            Guikit::Type(form.userNameEdit, c.userName);
            Guikit::Type(form.newPinEdit, c.newPin);
            Guikit::Type(form.verifyPinEdit, c.verifyPin);
            Guikit::Click(form.okButton);
            // An accepted form has already ended its modal state on the click, so nothing more is
            // read from it and stayedOpen remains false.
            if (!form.IsModal()) return;
            stayedOpen = true;
            Guikit::Settle();
            focus = wxWindow::FindFocus();
            long from = 0, to = 0;
            if (c.focus) (form.*c.focus)->GetSelection(&from, &to);
            // True only when a non-empty text is selected from start to end, as after a mismatch,
            // where typing then replaces the new PIN. An empty field has to at 0 and does not
            // count.
            selected = from == 0 && to > 0 && to == (form.*c.focus)->GetLastPosition();
            // A refused form stays open, so the test has to close it for RunModal to return.
            form.EndModal(wxID_CANCEL);
        });
        if (!c.caption) {
            EXPECT_EQ(ended, wxID_OK);
            EXPECT_FALSE(stayedOpen);
            continue;
        }
        EXPECT_TRUE(stayedOpen);
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.message, c.message);
        EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
        EXPECT_EQ(box.parent, &form);
        // Compares the very control, which is still alive because form lasts until the end of the
        // row.
        EXPECT_EQ(focus, form.*c.focus);
        EXPECT_EQ(selected, c.selected);
    }
}

}  // namespace
}  // namespace Varnock
