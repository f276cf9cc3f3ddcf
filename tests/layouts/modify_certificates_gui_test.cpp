/*
 * Checks the ModifyCertificates dialog from the outside: which handler each control's event
 * reaches, which actions end a modal run, and how the controls start. A subclass that notes
 * handler names in calls serves both the event table and the last test. That last test shows the
 * dialog and sends a real Enter key, so it depends on the keyboard focus and on a running event
 * loop.
 */
#include <gtest/gtest.h>

#include "dialogs/layouts/modify_certificates.h"
#include "tests/layouts/layout_checks.h"
#include "tests/layouts/real_input.h"

namespace {

struct RecModifyCertificates : ModifyCertificates, Recorder {
    using ModifyCertificates::ModifyCertificates;
    RECORD(OnInitDialog, wxInitDialogEvent)
    RECORD(OnView, wxCommandEvent)
    RECORD(OnRemove, wxCommandEvent)
    RECORD(OnBrowse, wxCommandEvent)
    RECORD(OnImport, wxCommandEvent)
    RECORD(OnPivSettings, wxCommandEvent)
    RECORD(OnDifferentOperation, wxCommandEvent)
};

TEST(ModifyCertificatesLayout, EachEventReachesItsHandler) {
    RecModifyCertificates dialog(nullptr, "test", wxDefaultSize);
    // OnImport has two rows, because Enter in the password field and the Import button both lead
    // to it.
    ExpectEachEventReachesItsHandler<RecModifyCertificates>(
        dialog, {
                    ON_DIALOG(wxEVT_INIT_DIALOG, OnInitDialog),
                    ON(viewButton, wxEVT_BUTTON, OnView),
                    ON(removeButton, wxEVT_BUTTON, OnRemove),
                    ON(browseButton, wxEVT_BUTTON, OnBrowse),
                    ON(filePasswordText, wxEVT_TEXT_ENTER, OnImport),
                    ON(importButton, wxEVT_BUTTON, OnImport),
                    ON(pivSettingsButton, wxEVT_BUTTON, OnPivSettings),
                    ON(differentOperationButton, wxEVT_BUTTON, OnDifferentOperation),
                });
}

TEST(ModifyCertificatesLayout, OnlyCloseEndsTheDialog) {
    auto make = Make<ModifyCertificates>(wxDefaultSize);
    // kStillOpen marks actions that leave the modal dialog running. The three ways out share
    // wxID_CANCEL, so a caller can't tell Close from Escape or the close box.
    ExpectEndings({
        {"Close", make, CLICK(ModifyCertificates, closeButton), wxID_CANCEL},
        {"Escape", make, PressEscape, wxID_CANCEL},
        {"close box", make, CloseBox, wxID_CANCEL},
        {"View", make, CLICK(ModifyCertificates, viewButton), kStillOpen},
        {"Remove", make, CLICK(ModifyCertificates, removeButton), kStillOpen},
        {"Browse", make, CLICK(ModifyCertificates, browseButton), kStillOpen},
        {"Import", make, CLICK(ModifyCertificates, importButton), kStillOpen},
        {"PIV Settings", make, CLICK(ModifyCertificates, pivSettingsButton), kStillOpen},
        {"Different Operation", make, CLICK(ModifyCertificates, differentOperationButton), kStillOpen},
    });
}

TEST(ModifyCertificatesLayout, CloseIsTheDefaultAndEnterInThePasswordImports) {
    ModifyCertificates dialog(nullptr, "test", wxDefaultSize);
    EXPECT_EQ(dialog.GetDefaultItem(), dialog.closeButton);
    // Without wxTE_PROCESS_ENTER the field sends no wxEVT_TEXT_ENTER, and Enter would press the
    // default button, which is Close here.
    EXPECT_TRUE(dialog.filePasswordText->HasFlag(wxTE_PROCESS_ENTER));
    EXPECT_TRUE(dialog.filePasswordText->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(dialog.slotChoice->GetCount(), 4u);
    EXPECT_EQ(dialog.slotChoice->GetSelection(), 0);
}

TEST(ModifyCertificatesLayout, EnterInThePasswordRunsTheImportHandler) {
    RecModifyCertificates dialog(nullptr, "test", wxDefaultSize);
    ASSERT_TRUE(RealInput::ShowAndPoint(dialog, dialog.filePasswordText));
    dialog.calls.clear();  // showing it ran the dialog initialisation
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    // Char only hands the key to the system; the handler runs later, once the event loop has
    // picked the key up.
    EXPECT_TRUE(RealInput::RunUntil([&] { return !dialog.calls.empty(); }));
    RealInput::Settle();
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"OnImport"});
    // A dialog that is still shown proves that the same Enter did not also press the default Close
    // button.
    EXPECT_TRUE(dialog.IsShown());
    dialog.Hide();
}

}  // namespace
