/*
 * Checks the SessionHistory dialog: that a click on a column header arrives at its handler, that
 * Close, Escape and the close box end it alike, and what it shows before any session data is
 * filled in.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/session_history.h"
#include "tests/layouts/layout_checks.h"

namespace {

struct RecSessionHistory : SessionHistory, Recorder {
    using SessionHistory::SessionHistory;
    RECORD(OnColumnClick, wxListEvent)
};

TEST(SessionHistoryLayout, ColumnClickReachesItsHandler) {
    RecSessionHistory dialog(nullptr, "test");
    ExpectEachEventReachesItsHandler<RecSessionHistory>(
        dialog, {ON(actionList, wxEVT_LIST_COL_CLICK, OnColumnClick)});
}

TEST(SessionHistoryLayout, CloseEndsTheDialog) {
    auto make = Make<SessionHistory>();
    ExpectEndings({
        {"Close", make, CLICK(SessionHistory, closeButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
    });
}

TEST(SessionHistoryLayout, StartsWithPlaceholdersAndASingleSelectionList) {
    SessionHistory d(nullptr, "test");
    // This field starts with a different placeholder from the six below, so one shared default
    // would not do.
    EXPECT_EQ(d.tokenUsedValue->GetLabel(), "Unknown");
    for (wxStaticText* value : {d.vaultValue, d.privilegeValue, d.connectionTimeValue, d.clientVersionValue,
                                d.clientAddressValue, d.tokenIdValue})
        EXPECT_EQ(value->GetLabel(), "N/A");
    // Column headers, and so the click event tested above, exist only in report view.
    EXPECT_TRUE(d.actionList->InReportView());
    EXPECT_TRUE(d.actionList->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(d.GetDefaultItem(), d.closeButton);
}

}  // namespace
