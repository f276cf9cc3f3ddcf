// The management history: the flow reads the Master's log from the server
// and shows it, and lets go of the session before any window or box.
#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "client/policy/manage_logs_dialog.h"
#include "platform/time_format.h"
#include "tests/client/policy_fixture.h"
#include "token/text.h"

namespace Varnock {
namespace {

// Drives the management history twice through the client's flow and once as a bare dialog. SetUp
// plugs in a Master with an empty list and does not sign it in, so the flow has to sign in by
// itself, and the first test counts that sign-in. Whether the session is held is sampled inside
// the callback of the dialog or message box, because after the flow returns that moment has
// passed. Rows are read back as UTF-8 so that they compare with plain literals.
std::string Cell(wxListCtrl* list, long row, int column) {
    return list->GetItemText(row, column).ToStdString(wxConvUTF8);
}

class ManageLogsTest : public PolicyTest {
protected:
    void SetUp() override {
        PolicyTest::SetUp();
        PlugMaster({});
    }
    // A missing lock counts as not held; otherwise its busy flag decides.
    bool SessionHeld() const {
        StateLock* lock = client_->vaultClient.SessionLock();
        return lock != nullptr && lock->busy;
    }
};

TEST_F(ManageLogsTest, TheFlowShowsTheServersRows) {
    items_.SetHistoryLengths(0, 3);
    // Starts as true, so the check after the flow fails if the callback never runs.
    bool heldWhileShown = true;
    Guikit::OnNextModal([&](wxDialog& dialog) {
        auto& logs = dynamic_cast<wxViewManageLogs&>(dialog);
        heldWhileShown = SessionHeld();
        wxListCtrl* list = logs.logList;
        ASSERT_EQ(5, list->GetColumnCount());
        ASSERT_EQ(3, list->GetItemCount());
        EXPECT_EQ("03-00-00-00-00-01", Cell(list, 0, 0));
        EXPECT_EQ("Policy", Cell(list, 0, 1));
        EXPECT_EQ("05-00-00-00-01", Cell(list, 0, 2));
        EXPECT_EQ(Platform::FormatRecordTime(1700000000), Cell(list, 0, 3));
        EXPECT_EQ("192.0.2.9", Cell(list, 0, 4));
        EXPECT_EQ("MANAGEMENT CHANGE", Cell(list, 1, 0));
        EXPECT_EQ("Ann", Cell(list, 1, 1));
        // 43200 seconds are twelve hours: in UTC 10:13 PM becomes 10:13 AM of the next day.
        EXPECT_EQ(Platform::FormatRecordTime(1700000000 + 43200), Cell(list, 1, 3));
        // The row's item data is its index in the server's order.
        EXPECT_EQ(2, list->GetItemData(2));
        PictureIfAsked(&logs, "manage_logs");
        // A heading click leaves the server's order.
        wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
        // The event is made by hand, so its source and column must be filled in before the handler
        // sees it.
        click.SetEventObject(list);
        click.m_col = 0;
        list->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ("MANAGEMENT CHANGE", Cell(list, 1, 0));
        Guikit::Click(logs.okButton);
    });
    EXPECT_EQ(0, client_->ShowManagementLogs("localhost", server_.Port()));
    EXPECT_FALSE(heldWhileShown);
    ASSERT_EQ(1u, signIns_.size());
}

TEST_F(ManageLogsTest, AFailedReadIsShownWithoutTheSessionHeld) {
    server_.SetHandler(0x59, [](const Testkit::VaultTestServer::Request&) {
        Testkit::VaultTestServer::Reply reply;
        reply.status = 5;
        return reply;
    });
    bool heldWhileShown = true;
    Guikit::ScriptMessageBoxAction(
        wxOK, [&] { heldWhileShown = SessionHeld(); }, 0);
    // The result is kCancelledByUser and not the server's status 5: the box has already told the
    // user.
    EXPECT_EQ(kCancelledByUser, client_->ShowManagementLogs("localhost", server_.Port()));
    EXPECT_FALSE(heldWhileShown);
    ASSERT_EQ(1u, Guikit::ShownMessageBoxes().size());
    EXPECT_NE(std::string::npos, Guikit::ShownMessageBoxes()[0].message.find("read management logs"));
}

TEST_F(ManageLogsTest, AnEmptyHistoryShowsTheColumnsOnly) {
    wxViewManageLogs dialog(nullptr, {});
    EXPECT_EQ(ApplyTokenTermsW(L"Remote Management History"), dialog.GetTitle().ToStdWstring());
    ASSERT_EQ(5, dialog.logList->GetColumnCount());
    EXPECT_EQ(0, dialog.logList->GetItemCount());
    const std::vector<std::wstring> headings = {L"Policy ID", ApplyTokenTermsW(L"USB token ID")};
    wxListItem column;
    // GetColumn fills in only the fields named in the mask; without this the heading's text would
    // not be asked for.
    column.SetMask(wxLIST_MASK_TEXT);
    dialog.logList->GetColumn(0, column);
    EXPECT_EQ(headings[0], column.GetText().ToStdWstring());
    dialog.logList->GetColumn(2, column);
    EXPECT_EQ(headings[1], column.GetText().ToStdWstring());
    EXPECT_EQ(wxID_OK, Guikit::RunModal(dialog, [&] { Guikit::Click(dialog.okButton); }));
}

}  // namespace
}  // namespace Varnock
