/*
 * Checks a dialog that shows a list of log entries: a column click reaches its handler, the three
 * ways to close it agree, and the list has the right style.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/manage_logs.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecManageLogs : ManageLogs, Recorder {
    using ManageLogs::ManageLogs;
    RECORD(OnColumnClick, wxListEvent)
};

TEST(ManageLogsLayout, ColumnClickReachesItsHandler) {
    RecManageLogs dialog(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecManageLogs>(dialog,
                                                    {ON(logList, wxEVT_LIST_COL_CLICK, OnColumnClick)});
}

TEST(ManageLogsLayout, OkEndsTheDialog) {
    auto make = Make<ManageLogs>();
    // Escape and the close box give wxID_OK here, not wxID_CANCEL, so callers cannot tell them
    // from the OK button.
    ExpectEndings({
        {"OK", make, CLICK(ManageLogs, okButton), wxID_OK},
        {"Escape", make, PressEscape, wxID_OK},
        {"close box", make, CloseBox, wxID_OK},
    });
}

TEST(ManageLogsLayout, LogListIsASingleSelectionReport) {
    ManageLogs dialog(nullptr, "test");
    EXPECT_TRUE(dialog.logList->InReportView());
    EXPECT_TRUE(dialog.logList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.okButton);
}

}  // namespace
