// What every dialog does on a desktop (dialogs/manners): where it opens, keys
// typed before its field is there, and pastes over a field's limit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>

#include "dialogs/manners/dialog_manners.h"
#include "dialogs/manners/window_rules.h"
#include "dialogs/message_box/message_box.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/memory_scan.h"
#include "tests/layouts/real_input.h"

namespace {

using DialogManners::CentredOver;
using DialogManners::PasteRoom;

TEST(WindowRules, AWindowIsCentredOverItsOwnerAndKeptOnScreen) {
    const wxRect screen(0, 0, 1280, 1024);
    struct Row {
        const char* name;
        wxRect owner;
        wxSize size;
        wxRect work;
        wxPoint expected;
    } rows[] = {
        {"centred", {100, 100, 600, 400}, {200, 100}, screen, {300, 250}},
        {"odd room rounds down", {0, 0, 101, 101}, {50, 50}, screen, {25, 25}},
        {"past the right and bottom edge", {1000, 900, 400, 300}, {300, 200}, screen, {980, 824}},
        {"past the left and top edge", {-300, -200, 200, 100}, {300, 200}, screen, {0, 0}},
        {"larger than the screen", {0, 0, 1280, 1024}, {1400, 1100}, screen, {0, 0}},
        {"a work area off the origin", {1280, 0, 1024, 768}, {1050, 750}, {1280, 30, 1024, 738}, {1280, 30}},
        {"on the screen itself", screen, {1050, 750}, screen, {115, 137}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CentredOver(row.owner, row.size, row.work), row.expected) << row.name;
}

TEST(WindowRules, APasteTakesWhatTheLimitLeaves) {
    struct Row {
        const char* name;
        size_t limit, length, selected, pasted, expected;
    } rows[] = {
        {"no limit", 0, 10, 0, 5000, 5000},
        {"fits", 64, 10, 0, 20, 20},
        {"fills it exactly", 64, 10, 0, 54, 54},
        {"cut at the limit", 64, 0, 0, 5000, 64},
        {"cut after what is there", 64, 60, 0, 10, 4},
        {"a full field", 64, 64, 0, 10, 0},
        {"replacing the selection", 8, 8, 3, 10, 3},
        {"replacing everything", 8, 8, 8, 10, 8},
        {"a selection longer than the text", 8, 2, 5, 10, 8},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PasteRoom(row.limit, row.length, row.selected, row.pasted), row.expected) << row.name;
}

void PutOnClipboard(const wxString& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// A field and a button on a dialog.
struct FieldDialog : wxDialog {
    explicit FieldDialog(wxWindow* parent = nullptr)
        : wxDialog(parent, wxID_ANY, "test", wxDefaultPosition, wxSize(320, 160)) {
        field = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(20, 20), wxSize(200, -1));
        button = new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(20, 80));
        check = new wxCheckBox(this, wxID_ANY, "Remember", wxPoint(150, 80));
    }
    wxTextCtrl* field;
    wxButton* button;
    wxCheckBox* check;
};

TEST(DialogManners, APasteOverAFieldsLimitIsCutToTheLimit) {
    FieldDialog dialog;
    dialog.field->SetMaxLength(64);
    dialog.Show();
    wxString pasted;
    for (int i = 0; i < 5000; ++i) pasted += wxUniChar('0' + i % 10);
    PutOnClipboard(pasted);
    Guikit::ScriptMessageBoxes({wxOK, wxOK});

    dialog.field->Paste();
    EXPECT_TRUE(Guikit::RunUntil([&] { return !dialog.field->IsEmpty(); }));
    EXPECT_EQ(dialog.field->GetValue(), pasted.Left(64));
    // Said in words, once the paste is done.
    ASSERT_TRUE(Guikit::RunUntil([] { return Guikit::ShownMessageBoxes().size() == 1; }));
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].message,
              "The pasted text was cut: this field takes at most 64 characters.");
    EXPECT_EQ(Guikit::ShownMessageBoxes()[0].caption, "test");

    // Over a selection: the selected text makes room. A dialog that names
    // its own boxes names this one too.
    SetBoxCaption(dialog, "Quillon Security");
    dialog.field->ChangeValue(wxString('a', 64));
    dialog.field->SetSelection(0, 4);
    dialog.field->Paste();
    EXPECT_EQ(dialog.field->GetValue(), pasted.Left(4) + wxString('a', 60));
    ASSERT_TRUE(Guikit::RunUntil([] { return Guikit::ShownMessageBoxes().size() == 2; }));
    EXPECT_EQ(Guikit::ShownMessageBoxes()[1].caption, "Quillon Security");

    // A paste that fits goes in whole, as the toolkit pastes it.
    dialog.field->Clear();
    PutOnClipboard("1234");
    dialog.field->Paste();
    EXPECT_TRUE(Guikit::RunUntil([&] { return !dialog.field->IsEmpty(); }));
    EXPECT_EQ(dialog.field->GetValue(), "1234");
    Guikit::Settle();
    EXPECT_EQ(Guikit::ShownMessageBoxes().size(), 2u) << "a paste that fits is not told";
}

// Also under a window manager (the client_gui_window_manager and
// layouts_gui_window_manager tests): the frames it draws count, as the user
// sees them, also for an owner shown just before and a dialog whose frame
// the toolkit has not seen yet.
TEST(DialogManners, ADialogOpensCentredOverItsOwner) {
    wxFrame owner(nullptr, wxID_ANY, "owner", wxPoint(40, 60), wxSize(700, 500));
    owner.Show();
    // On screen as the user sees it, and the toolkit's record caught up.
    ASSERT_TRUE(Guikit::RunUntil([&] {
        GdkWindow* window = gtk_widget_get_window(owner.m_widget);
        return window != nullptr && gdk_window_is_viewable(window) &&
               owner.GetScreenRect() == DialogManners::SeenRect(owner);
    })) << "owner at " << owner.GetScreenRect().x << "," << owner.GetScreenRect().y << " "
        << owner.GetScreenRect().width << "x" << owner.GetScreenRect().height << ", seen at "
        << DialogManners::SeenRect(owner).x << "," << DialogManners::SeenRect(owner).y << " "
        << DialogManners::SeenRect(owner).width << "x" << DialogManners::SeenRect(owner).height;
    FieldDialog dialog(&owner);
    wxRect shown;
    bool seenCentred = false, centredAgain = false;
    wxRect seen, seenOwner;
    // The manager moves the frame after the toolkit asked for it.
    const auto isSeenCentred = [&] {
        seen = DialogManners::SeenRect(dialog);
        seenOwner = DialogManners::SeenRect(owner);
        return std::abs((seen.x + seen.width / 2) - (seenOwner.x + seenOwner.width / 2)) <= 1 &&
               std::abs((seen.y + seen.height / 2) - (seenOwner.y + seenOwner.height / 2)) <= 1;
    };
    Guikit::RunModal(dialog, [&] {
        shown = dialog.GetScreenRect();
        seenCentred = Guikit::RunUntil(isSeenCentred);
        // Placed again while the toolkit's record of where it is lags behind
        // the display (a move the toolkit has not heard of yet, as the
        // manager's own placement or a move of ours on its way): it ends
        // centred, not off by the difference.
        const wxRect before = DialogManners::SeenRect(dialog);
        gtk_window_move(GTK_WINDOW(dialog.m_widget), before.x + 5, before.y + 7);
        bool moved = false;
        for (int i = 0; i < 200 && !moved; ++i) {
            gdk_display_sync(gdk_display_get_default());
            moved = DialogManners::SeenRect(dialog).GetPosition() == before.GetPosition() + wxPoint(5, 7);
            if (!moved) wxMilliSleep(10);
        }
        EXPECT_TRUE(moved) << "the display did not show the move";
        DialogManners::PlaceOver(dialog, &owner);
        centredAgain = Guikit::RunUntil(isSeenCentred);
        dialog.EndModal(wxID_OK);
    });
    EXPECT_TRUE(seenCentred) << "seen at " << seen.x << "," << seen.y << " " << seen.width << "x" << seen.height
                             << " over " << seenOwner.x << "," << seenOwner.y << " " << seenOwner.width << "x"
                             << seenOwner.height;
    EXPECT_TRUE(centredAgain) << "seen at " << seen.x << "," << seen.y << " after a move in flight";
    const wxRect over = owner.GetScreenRect();
    EXPECT_EQ(shown.GetPosition(), CentredOver(over, shown.GetSize(), wxRect(0, 0, 1280, 1024)));
    EXPECT_NEAR(shown.x + shown.width / 2, over.x + over.width / 2, 1);
    EXPECT_NEAR(shown.y + shown.height / 2, over.y + over.height / 2, 1);
}

// Real keys, typed while the field is hidden and then disabled, land in the
// field once it takes the focus; a later key follows them.
TEST(DialogManners, KeysTypedBeforeTheFieldIsThereLandInIt) {
    FieldDialog dialog;
    dialog.field->Hide();
    dialog.field->SetMaxLength(64);
    wxString typed;
    Guikit::RunModal(dialog, [&] {
        ASSERT_TRUE(RealInput::RunUntil([&] { return dialog.IsShownOnScreen(); }));
        RealInput::Settle();
        wxUIActionSimulator sim;
        sim.MouseMove(dialog.GetScreenRect().GetPosition() + wxPoint(150, 60));
        dialog.button->SetFocus();
        RealInput::Settle();
        sim.Text("12");
        RealInput::Settle();
        dialog.field->Show();
        dialog.field->Disable();
        sim.Text("3Ab");
        RealInput::Settle();
        dialog.field->Enable();
        dialog.field->SetFocus();
        RealInput::RunUntil([&] { return !dialog.field->IsEmpty(); });
        sim.Text("4");
        RealInput::RunUntil([&] { return dialog.field->GetValue().length() == 6; });
        typed = dialog.field->GetValue();
        dialog.EndModal(wxID_OK);
    });
    EXPECT_EQ(typed, "123Ab4");
}

// Real keys typed while the dialog's button has the focus (the pointer over
// the dialog, so that the keys go there).
void TypeOverTheButton(FieldDialog& dialog, const char* keys) {
    wxUIActionSimulator sim;
    sim.MouseMove(dialog.GetScreenRect().GetPosition() + wxPoint(150, 60));
    dialog.button->SetFocus();
    RealInput::Settle();
    sim.Text(keys);
    RealInput::Settle();
}

// Keys kept before the field shows may be a PIN: the buffers they outgrow,
// and the one they end in, are wiped.
TEST(DialogManners, KeptKeysLeaveNoCopyInMemory) {
    FieldDialog dialog;
    dialog.field->Hide();
    // Long enough for the kept keys to outgrow their first buffers.
    const std::string keys = "8317265904837261590473829105";
    bool landed = false;
    Guikit::RunModal(dialog, [&] {
        ASSERT_TRUE(RealInput::RunUntil([&] { return dialog.IsShownOnScreen(); }));
        TypeOverTheButton(dialog, keys.c_str());
        dialog.field->Show();
        dialog.field->SetFocus();
        landed = RealInput::RunUntil(
            [&] { return dialog.field->GetLastPosition() == static_cast<long>(keys.size()); });
        dialog.EndModal(wxID_OK);
    });
    EXPECT_TRUE(landed);
    EXPECT_FALSE(Guikit::MemoryHoldsWide(keys.substr(10, 6)));
}

// Enter typed after the kept keys is kept too: pressed in the field once the
// keys are in it, it clicks the dialog's default button, not the button that
// held the focus meanwhile; keys after it are not typed anywhere.
TEST(DialogManners, EnterTypedAfterKeptKeysIsPressedInTheField) {
    FieldDialog dialog;
    auto* ok = new wxButton(&dialog, wxID_OK, "OK", wxPoint(220, 80));
    ok->SetDefault();
    dialog.field->Hide();
    wxString typed = "not read";
    const int code = Guikit::RunModal(dialog, [&] {
        ASSERT_TRUE(RealInput::RunUntil([&] { return dialog.IsShownOnScreen(); }));
        RealInput::Settle();
        TypeOverTheButton(dialog, "12");
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        sim.Text("9");
        RealInput::Settle();
        ASSERT_TRUE(dialog.IsModal()) << "Enter clicked the focused Cancel";
        dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
            if (event.GetId() == wxID_OK) typed = dialog.field->GetValue();
            event.Skip();
        });
        dialog.field->Show();
        dialog.field->SetFocus();
        RealInput::RunUntil([&] { return !dialog.IsModal(); });
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(typed, "12");
}

// Keys typed before the user moves on to another kind of control are not
// meant for a field that comes later.
TEST(DialogManners, KeysAreForgottenWhenTheFocusMovesToAnotherControl) {
    FieldDialog dialog;
    dialog.field->Hide();
    wxString typed = "not read";
    Guikit::RunModal(dialog, [&] {
        ASSERT_TRUE(RealInput::RunUntil([&] { return dialog.IsShownOnScreen(); }));
        TypeOverTheButton(dialog, "12");
        dialog.check->SetFocus();
        RealInput::Settle();
        dialog.field->Show();
        dialog.field->SetFocus();
        RealInput::Settle();
        typed = dialog.field->GetValue();
        dialog.EndModal(wxID_OK);
    });
    EXPECT_EQ(typed, "");
}

}  // namespace
