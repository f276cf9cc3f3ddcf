// The harness itself: what it must turn into failures, and the scripted and
// driven dialogs the other tests rely on.
#include <glib.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <functional>
#include <string>

#include "dialogs/message_box/message_box.h"
#include "tests/guikit/guikit.h"

namespace {

// Each body raises one complaint that gtest would not notice by itself. FailuresOf runs the body
// and returns the failures as text, so they can be examined here instead of failing this test.
TEST(Guikit, ToolkitComplaintsFailTheTest) {
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* reported;
    };
    // The texts to find are the formatted ones: "bad widget %d" with 7 must be reported as "bad
    // widget 7". The last body also checks the answer the raw box gives, so a wrong answer does
    // not pass unnoticed.
    const Case cases[] = {
        {"wx assert", [] { wxFAIL_MSG("layout misuse"); }, "layout misuse"},
        {"GLib critical", [] { g_critical("bad widget %d", 7); }, "bad widget 7"},
        {"GLib warning", [] { g_warning("odd state"); }, "odd state"},
        {"wx error log", [] { wxLogError("cannot load"); }, "cannot load"},
        {"message box past ShowMessageBox", [] { EXPECT_EQ(wxMessageBox("raw box"), wxCANCEL); }, "raw box"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> failures = Guikit::FailuresOf(c.body);
        // Exactly one failure is wanted, and the text is read only once it is known to be there.
        ASSERT_EQ(failures.size(), 1u) << c.name;
        EXPECT_NE(failures[0].find(c.reported), std::string::npos) << c.name << ": " << failures[0];
    }
}

TEST(Guikit, MessageBoxesTakeScriptedAnswersInOrder) {
    // One answer for each box, used in the order given: the first box gets wxYES, the second
    // wxCANCEL.
    Guikit::ScriptMessageBoxes({wxYES, wxCANCEL});
    EXPECT_EQ(ShowMessageBox("Replace it?", "Question", wxYES_NO | wxICON_QUESTION, nullptr), wxYES);
    EXPECT_EQ(ShowMessageBox("Go on?", "Question", wxOK | wxCANCEL, nullptr), wxCANCEL);
    ASSERT_EQ(Guikit::ShownMessageBoxes().size(), 2u);
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message, "Replace it?");
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].style, wxOK | wxCANCEL);
}

TEST(Guikit, UnscriptedMessageBoxFailsAndAnswersNegatively) {
    // Starts at 0, which is not the expected wxNO, so the answer must have come from the box.
    int answer = 0;
    auto failures =
        Guikit::FailuresOf([&] { answer = ShowMessageBox("Delete?", "Question", wxYES_NO, nullptr); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Delete?"), std::string::npos);
    EXPECT_EQ(answer, wxNO);
}

TEST(Guikit, RunModalDrivesNestedDialogs) {
    wxDialog outer(nullptr, wxID_ANY, "outer");
    wxDialog inner(&outer, wxID_ANY, "inner");
    int innerResult = 0;
    // The action runs while the dialog is modal and has to end it. Here the outer action runs the
    // inner dialog to its end first, so the two loops unwind from the inside out and each returns
    // its own result.
    int outerResult = Guikit::RunModal(outer, [&] {
        EXPECT_EQ(Guikit::OpenModals(), std::vector<wxDialog*>{&outer});
        innerResult = Guikit::RunModal(inner, [&] {
            EXPECT_EQ(Guikit::OpenModals().size(), 2u);
            inner.EndModal(wxID_YES);
        });
        outer.EndModal(wxID_NO);
    });
    EXPECT_EQ(innerResult, wxID_YES);
    EXPECT_EQ(outerResult, wxID_NO);
    // Both dialogs must have left the list of open ones once their loops are over.
    EXPECT_TRUE(Guikit::OpenModals().empty());
}

// Code under test shows its own dialogs; queued actions serve them in order.
TEST(Guikit, OnNextModalServesTheDialogsCodeShows) {
    wxDialog first(nullptr, wxID_ANY, "first");
    wxDialog second(nullptr, wxID_ANY, "second");
    // Queued before ShowModal, which does not return until its dialog is ended. Each action checks
    // the title and answers wxID_ABORT for the wrong dialog, so actions served in the wrong order
    // would show in the results below.
    Guikit::OnNextModal([](wxDialog& d) { d.EndModal(d.GetTitle() == "first" ? wxID_YES : wxID_ABORT); });
    Guikit::OnNextModal([](wxDialog& d) { d.EndModal(d.GetTitle() == "second" ? wxID_NO : wxID_ABORT); });
    EXPECT_EQ(first.ShowModal(), wxID_YES);
    EXPECT_EQ(second.ShowModal(), wxID_NO);
}

TEST(Guikit, WatchdogEndsAStuckModalLoopAndFails) {
    wxDialog outer(nullptr, wxID_ANY, "stuck outer");
    wxDialog inner(&outer, wxID_ANY, "stuck inner");
    int result = 0;
    auto failures = Guikit::FailuresOf([&] {
        // Nobody ends either dialog: the watchdog ends the inner one, then the outer one.
        result = Guikit::RunModal(
            outer, [&] { inner.ShowModal(); }, 1);
    });
    EXPECT_EQ(result, wxID_ABORT);
    // Two dialogs were stuck, but a single failure is expected, and it names the outer one, whose
    // RunModal call was given the limit.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("stuck outer"), std::string::npos);
}

}  // namespace
