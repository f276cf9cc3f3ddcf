/*
 * Connects and disconnects a button's click through LayoutEvents on a small dialog that counts
 * clicks, to show that the second undoes the first.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>

#include "dialogs/layouts/layout_support.h"
#include "tests/guikit/guikit.h"

namespace {

struct Probe : wxDialog {
    Probe() : wxDialog(nullptr, wxID_ANY, "probe"), button(new wxButton(this, wxID_ANY, "probe")) {}
    void OnClick(wxCommandEvent&) { ++clicks; }
    void Link(bool connect) {
        LayoutEvents(this, connect).Link(button, wxEVT_BUTTON, wxCommandEventHandler(Probe::OnClick));
    }

    wxButton* button;
    int clicks = 0;
};

TEST(LayoutEvents, DisconnectingUndoesConnectingAndMustMatchIt) {
    Probe probe;
    probe.Link(true);
    Guikit::Fire(probe.button, wxEVT_BUTTON);
    probe.Link(false);
    Guikit::Fire(probe.button, wxEVT_BUTTON);
    EXPECT_EQ(probe.clicks, 1);

    // The link is already gone here, so disconnecting again must report exactly one failure;
    // FailuresOf collects it, so the test can inspect its text.
    auto failures = Guikit::FailuresOf([&] { probe.Link(false); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("had not connected"), std::string::npos);
}

}  // namespace
