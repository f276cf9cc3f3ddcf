// Server texts shown over their owner: plain ones in a message box, texts with
// anchors in the link dialog; from the user-interface thread or a worker.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <thread>

#include "dialogs/dlgkit/controls.h"
#include "dialogs/dlgkit/link_control.h"
#include "account/server_message.h"
#include "platform/shell_open.h"
#include "testkit/test_deployment.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"

namespace {

using Guikit::RunUntil;
using Guikit::Settle;

// Saves the tests from dereferencing at each call. The dialog must not be null; the result is null
// if no footer panel is among its children.
wxWindow* FooterButton(wxWindow* dialog, int id) {
    return AccountScreen::FooterButton(*dialog, id);
}

// Addresses the code under test wants opened are collected in opened_ by a hook, so no browser or
// mail program starts and the tests can compare them.
class ServerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, Testkit::UseTestDeployment());
        Platform::SetShellOpenHook([this](const std::string& address) {
            opened_.push_back(address);
            return 0;
        });
        owner_ = new wxFrame(nullptr, wxID_ANY, "owner");
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be cleared before the fixture goes away.
        Platform::SetShellOpenHook(nullptr);
        // Destroy puts off the deletion of a top-level window until the event loop runs, which
        // Settle then lets happen within this test.
        owner_->Destroy();
        Settle();
    }
    std::vector<std::string> opened_;
    wxFrame* owner_ = nullptr;
};

// Status 0 gives the information icon and other values the warning icon. The two link-like rows
// show that a text counts as anchored only with a lower-case tag and a space after the a. Null is
// shown as empty text. The UTF-8 row is split into two literals because \x9F followed directly by
// e would be read as one longer escape.
TEST_F(ServerMessages, PlainTextsInAMessageBox) {
    struct Case {
        const char* name;
        const char* text;
        int warning;
        std::wstring shown;
        long icon;
    } cases[] = {
        {"status 0: information", "Your vault was opened.", 0, L"Your vault was opened.", wxICON_INFORMATION},
        {"other status: warning", "Access denied.", 5, L"Access denied.", wxICON_WARNING},
        {"empty", "", 0, L"", wxICON_INFORMATION},
        {"null", nullptr, 1, L"", wxICON_WARNING},
        {"upper-case anchor is plain", "See <A href=\"https://x.test\">this</A>", 0,
         L"See <A href=\"https://x.test\">this</A>", wxICON_INFORMATION},
        {"tab after a is plain", "See <a\thref=\"https://x.test\">this</a>", 0,
         L"See <a\thref=\"https://x.test\">this</a>", wxICON_INFORMATION},
        {"UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         0, L"Gr\u00FC\u00DFe", wxICON_INFORMATION},
        {"not UTF-8", "bad \xFF", 0, L"~", wxICON_INFORMATION},
    };
    for (const Case& c : cases) {
        // The answer has to be scripted before the call, as the box is answered while
        // ShowServerMessage runs.
        Guikit::ScriptMessageBoxes({wxOK});
        ShowServerMessage(owner_, c.text, c.warning);
        // A fatal check, because back() on an empty list is undefined.
        ASSERT_FALSE(Guikit::ShownMessageBoxes().empty()) << c.name;
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(c.shown, box.message.ToStdWstring()) << c.name;
        EXPECT_EQ("Quillon Security", box.caption) << c.name;
        EXPECT_EQ(wxOK | c.icon, box.style) << c.name;
        EXPECT_EQ(owner_, box.parent) << c.name;
    }
    // Not even the rows that look like links may open an address.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(ServerMessages, AnchoredTextsInTheLinkDialog) {
    const char* text =
        "Your token must be renewed. <a href=\"https://www.test.invalid/renew\">Renew it now</a>.";
    // Registered before ShowServerMessage, which does not return until the dialog has closed.
    Guikit::OnNextModal([&](wxDialog& dialog) {
        ASSERT_TRUE(RunUntil([&] { return dialog.IsShownOnScreen(); }));
        EXPECT_EQ("Quillon Security", dialog.GetTitle());
        EXPECT_EQ(owner_, dialog.GetParent());
        auto* link = static_cast<Dlgkit::LinkControl*>(Dlgkit::FindControl(&dialog, 202));
        ASSERT_NE(nullptr, link);
        EXPECT_EQ(wxString::FromUTF8(text), link->GetLabel());
        // Fatal, since ActivateLink(0) below needs a link at index 0.
        ASSERT_EQ(1u, link->Markup().links.size());
        // One line of text: the minimum height, and a window of 48 + 137 units.
        EXPECT_EQ(Dlgkit::ScaleY(48), link->GetSize().GetHeight());
        EXPECT_EQ(48 + 137, static_cast<Dlgkit::Dialog&>(dialog).GetWindowHeight());
        EXPECT_FALSE(Dlgkit::FindControl(&dialog, 201) == nullptr);
        // Nothing else in this callback ends the dialog, so following the link has to close it
        // too.
        link->ActivateLink(0);
    });
    ShowServerMessage(owner_, text, 0);
    EXPECT_EQ(std::vector<std::string>{"https://www.test.invalid/renew"}, opened_);
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
}

// The OK button gives 1; Escape, the close box and a followed link give 2. Each row acts on a
// fresh dialog and also lists the addresses that must have reached the hook.
TEST_F(ServerMessages, LinkDialogEnds) {
    struct Case {
        const char* name;
        std::wstring text;
        std::function<void(CCustomMessageDlg&)> act;
        int result;
        std::vector<std::string> opened;
    } cases[] = {
        {"OK",
         L"Read <a href=\"https://a.test/\">this</a>.",
         [](CCustomMessageDlg& d) {
             EXPECT_FALSE(FooterButton(&d, 2)->IsShown()) << "only OK is shown";
             Guikit::Click(FooterButton(&d, 1));
         },
         1,
         {}},
        {"Escape",
         L"Read <a href=\"https://a.test/\">this</a>.",
         [](CCustomMessageDlg& d) { Guikit::PressEscape(&d); },
         2,
         {}},
        {"a link without an address does nothing",
         L"Read <a id=\"x\">this</a>.",
         [](CCustomMessageDlg& d) {
             // This anchor has an id but no href, so the dialog must stay modal and the row closes
             // it itself.
             static_cast<Dlgkit::LinkControl*>(Dlgkit::FindControl(&d, 202))->ActivateLink(0);
             Settle();
             EXPECT_TRUE(d.IsModal());
             Guikit::CloseBox(d);
         },
         2,
         {}},
        {"an address of another kind is not opened but told, over the dialog; the dialog still closes",
         L"Read <a href=\"file:///etc/passwd\">this</a>.",
         [](CCustomMessageDlg& d) {
             // The refusal is told in a message box during ActivateLink, so its answer must be
             // ready. No closing call follows: the dialog has to end by itself with 2, as it does
             // after a link that was opened.
             Guikit::ScriptMessageBoxes({wxOK});
             static_cast<Dlgkit::LinkControl*>(Dlgkit::FindControl(&d, 202))->ActivateLink(0);
             ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
             EXPECT_EQ("Failed to open file:///etc/passwd. One or more parameters are incorrect.",
                       Guikit::ShownMessageBoxes()[0].message);
             // The parent is the link dialog and not the owner frame, which keeps the box above
             // the dialog that is still open.
             EXPECT_EQ(&d, Guikit::ShownMessageBoxes()[0].parent);
         },
         2,
         {}},
        {"mail address",
         L"Write to <a href=\"mailto:help@test.invalid\">us</a>.",
         [](CCustomMessageDlg& d) {
             static_cast<Dlgkit::LinkControl*>(Dlgkit::FindControl(&d, 202))->ActivateLink(0);
         },
         2,
         {"mailto:help@test.invalid"}},
    };
    for (const Case& c : cases) {
        // Emptied for each row, or addresses from an earlier one would count again.
        opened_.clear();
        CCustomMessageDlg dialog(c.text);
        // The act runs inside the modal loop once the dialog is on screen, and it must lead to the
        // dialog's end or DoModal would not return.
        EXPECT_EQ(c.result, AccountScreen::RunDialog(
                                dialog, [&] { c.act(dialog); }, owner_))
            << c.name;
        EXPECT_EQ(c.opened, opened_) << c.name;
    }
}

TEST_F(ServerMessages, FromAWorkerTheBoxWaitsForTheUserInterfaceThread) {
    // One answer for each of the two boxes this test causes.
    Guikit::ScriptMessageBoxes({wxOK, wxOK});
    std::thread worker([this] { ShowServerMessageSink(owner_, "Queued from a worker.", 3); });
    worker.join();  // the worker did not wait for a box
    // This thread has not run its event loop since the worker queued the text, so no box can have
    // appeared yet.
    EXPECT_TRUE(Guikit::ShownMessageBoxes().empty());
    // RunUntil runs the event loop, and with it the queued box.
    ASSERT_TRUE(RunUntil([] { return !Guikit::ShownMessageBoxes().empty(); }));
    EXPECT_EQ("Queued from a worker.", Guikit::ShownMessageBoxes()[0].message);
    EXPECT_EQ(owner_, Guikit::ShownMessageBoxes()[0].parent);
    EXPECT_EQ(wxOK | wxICON_WARNING, Guikit::ShownMessageBoxes()[0].style);

    // An owner that goes before the box is shown: the box has none.
    auto* gone = new wxFrame(nullptr, wxID_ANY, "gone");
    std::thread second([gone] { ShowServerMessageSink(gone, "Owner gone.", 0); });
    second.join();
    // Deleted at once, not with Destroy, which would wait for the event loop: the frame must be
    // gone before the queued box is handled. The null parent expected below shows that the stale
    // pointer is not used.
    delete gone;
    ASSERT_TRUE(RunUntil([] { return Guikit::ShownMessageBoxes().size() == 2; }));
    EXPECT_EQ(nullptr, Guikit::ShownMessageBoxes()[1].parent);
}

}  // namespace
