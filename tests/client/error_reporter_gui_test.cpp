// The error reporter and the feature check: their boxes, and the busy cursor
// they take down once.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "client/busy_cursor.h"
#include "client/token_ui.h"
#include "tests/client/client_fixture.h"
#include "tests/guikit/guikit.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// Needs neither server nor plugged token: codes and token information are handed in directly, so a
// bare client is enough.
class ErrorReporter : public ::testing::Test {
protected:
    TokenClient client_;
};

TEST_F(ErrorReporter, BoxesByCode) {
    struct Case {
        int code;
        // Success and the user's own cancelling are silent. Codes with a known text show it after
        // the sentence built from the action; others, negative ones included, show the number.
        const char* message;  // null: no box
    } cases[] = {
        {0, nullptr},
        {kCancelledByUser, nullptr},
        {5, "Failed to read management logs. Access is denied.\n"},
        {1460,
         "Failed to read management logs. The server connection timed out. Please check your connectivity "
         "and "
         "try again later."},
        {12345, "Failed to read management logs. Failed with error code 12345."},
        {-3, "Failed to read management logs. Failed with error code -3."},
    };
    for (const Case& c : cases) {
        const size_t shown = Guikit::ShownMessageBoxes().size();
        if (c.message) Guikit::ScriptMessageBoxes({wxOK});
        // The code comes back unchanged whether or not a box was shown, so a caller can report and
        // return in one step.
        EXPECT_EQ(client_.ReportError("read management logs", c.code), c.code);
        // An assertion that stops the test, because back() below would otherwise read the box of
        // an earlier row.
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + (c.message ? 1 : 0)) << c.code;
        if (!c.message) continue;
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.message, wxString::FromUTF8(c.message));
        EXPECT_EQ(box.caption, "Operation Failed");
        EXPECT_EQ(box.style, wxOK | wxICON_ERROR);
        EXPECT_EQ(box.parent, nullptr) << "no host window set";
    }
}

// A feature is refused when its bit is among the disabled ones: 0x0C & 0x08 is not zero and
// refuses, 0x0C & 0x02 is zero and passes.
TEST_F(ErrorReporter, FeatureCheckByBits) {
    TokenInfo info;
    info.model = "USB token";
    info.value8C = 0x0C;
    struct Case {
        uint32_t disabled, bits;
        bool quiet;
        // After its own box the check returns kCancelledByUser, which ReportError passes over in
        // silence, so the user is not told twice. The quiet form shows nothing and returns
        // kErrorNotSupported, leaving the telling to the caller.
        int result;
        const char* reason;  // null: no box
    } cases[] = {
        {0x0C, 0x08, false, kCancelledByUser, " cannot be used to encrypt cloud storage because"},
        {0x0C, 0x04, false, kCancelledByUser, " cannot be used with certificates because"},
        {0x0C, 0x02, false, 0, nullptr},
        {0x0C, 0x08, true, kErrorNotSupported, nullptr},
        {0x11, 0x11, false, kCancelledByUser, " cannot be cleared by a Master because"},
    };
    // Never created as a real window; its address is all that is needed, to see that the box gets
    // the parent passed in.
    wxWindow parent;
    for (const Case& c : cases) {
        info.value8C = static_cast<int32_t>(c.disabled);
        const size_t shown = Guikit::ShownMessageBoxes().size();
        if (c.reason) Guikit::ScriptMessageBoxes({wxOK});
        EXPECT_EQ(CheckFeatureEnabled(info, c.bits, &parent, c.quiet), c.result);
        ASSERT_EQ(Guikit::ShownMessageBoxes().size(), shown + (c.reason ? 1 : 0));
        if (!c.reason) continue;
        const MessageBoxRequest& box = Guikit::ShownMessageBoxes().back();
        EXPECT_EQ(box.message,
                  wxString("This USB token") + c.reason + " the feature is disabled in hardware.");
        EXPECT_EQ(box.caption, "Feature Not Supported");
        EXPECT_EQ(box.style, wxOK | wxICON_EXCLAMATION);
        EXPECT_EQ(box.parent, &parent);
    }
}

TEST_F(ErrorReporter, BusyCursorIsDownDuringTheBoxAndStaysBalanced) {
    std::vector<bool> busyDuringBox;
    // Runs while the box is up and notes whether the busy cursor is showing at that moment.
    auto watch = [&] { busyDuringBox.push_back(wxIsBusy()); };
    TokenInfo info;
    info.model = "USB token";
    info.value8C = 0x08;
    {
        BusyCursorScope busy;
        Guikit::ScriptMessageBoxAction(wxOK, watch, 0);
        client_.ReportError("write", 31);
        EXPECT_FALSE(busy.Showing()) << "the reporter ended the handler's cursor";
        Guikit::ScriptMessageBoxAction(wxOK, watch, 0);
        client_.ReportError("write", 31);  // nothing left to end
    }
    // wxWidgets counts nested busy cursors. The scope's end must not take down a level that the
    // reporter has already ended.
    EXPECT_FALSE(wxIsBusy());
    {
        BusyCursorScope outer;
        {
            BusyCursorScope inner;
            Guikit::ScriptMessageBoxAction(wxOK, watch, 0);
            CheckFeatureEnabled(info, 0x08, nullptr, false);
            EXPECT_FALSE(inner.Showing());
            EXPECT_TRUE(outer.Showing()) << "one level only";
        }
        // The inner scope has closed after its level was ended early. Had it ended a level once
        // more, the outer cursor would be gone here.
        EXPECT_TRUE(wxIsBusy());
    }
    EXPECT_FALSE(wxIsBusy());
    // In order: the first report, the second report with nothing left to end, and the feature
    // check, where the outer scope still keeps the cursor busy.
    EXPECT_EQ(busyDuringBox, (std::vector<bool>{false, false, true}));
}

}  // namespace
}  // namespace Varnock
