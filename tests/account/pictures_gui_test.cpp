// Every dialog and panel of the account dialog layer on screen: each is drawn
// without clipped controls, and with TOLVANE_ACCOUNT_PICTURES=DIR its picture
// is written there.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "account/enrolment/country_codes.h"
#include "dialogs/dlgkit/controls.h"
#include "account/panels.h"
#include "account/server_message.h"
#include "account/strings.h"
#include "testkit/test_deployment.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"

namespace {

// Every visible child lies inside its parent's client area.
void ExpectInside(const wxWindow* parent, const std::string& where) {
    // Child positions count from the corner of the parent's client area, so a rectangle of this
    // size at 0,0 is the one to compare with.
    const wxSize client = parent->GetClientSize();
    for (const wxWindow* child : parent->GetChildren()) {
        // Hidden controls may lie anywhere, and a top-level child is placed on the screen, not in
        // its parent. Skipping a hidden panel skips everything inside it as well.
        if (!child->IsShown() || child->IsTopLevel()) continue;
        const wxRect r = child->GetRect();
        // The whole rectangle must fit: a control 100 wide at x 250 ends at column 349 and fails
        // in a client area 340 wide.
        EXPECT_TRUE(wxRect(client).Contains(r))
            << where << ": control " << child->GetId() << " at " << r.x << "," << r.y << " " << r.width << "x"
            << r.height << " outside " << client.x << "x" << client.y;
        // Each level is measured against its own parent, so no coordinates have to be converted.
        ExpectInside(child, where);
    }
}

// A dialog on template 3123 showing one set of panels.
class PanelsDialog : public Dlgkit::Dialog {
public:
    // The flag picks the header: the identity header if true, the generic one if false. The footer
    // is the same panel in both.
    explicit PanelsDialog(bool brand) : Dlgkit::Dialog(3123), brand_(brand) {}

protected:
    // Footer texts are set after CreatePanel, since GetControl can find a control only once the
    // panel has been created.
    void OnInitDialog() override {
        SetTitle(LoadStringEntry(3194));
        if (brand_) {
            brandHeader_.subtitle = LoadStringEntry(3194);
            brandHeader_.CreatePanel(this);
            brandHeader_.Show();
        } else {
            // String 3156 is inserted into the format of string 3133.
            header_.title = LoadFormattedString(3133, LoadStringEntry(3156));
            header_.subtitle = LoadStringEntry(3124);
            header_.CreatePanel(this);
            header_.Show();
        }
        footer_.CreatePanel(this);
        footer_.Show();
        wxWindow* link = footer_.GetControl(3229);
        Dlgkit::SetControlText(link, LoadStringEntry(3186));
        link->Show();
        // The generic variant takes back the link shown just above and fills control 3212 in its
        // place, so the two pictures show different footer controls.
        if (!brand_) {
            link->Hide();
            wxWindow* spare = footer_.GetControl(3212);
            Dlgkit::SetControlText(spare, LoadStringEntry(3181));
            spare->Show();
        }
        wxWindow* edit = Dlgkit::CreateDialogControl(this, 206, Dlgkit::kControlEdit, "",
                                                     Dlgkit::kStyleHiddenInput, 236, 21);
        Dlgkit::SetCueBanner(static_cast<wxTextCtrl*>(edit), LoadStringEntry(3127));
        // Under the brand header the edit box sits 45 units lower (125 against 80), and the dialog
        // is 45 units taller to match (260 against 215).
        Dlgkit::PlaceControl(edit, 105, brand_ ? 125 : 80);
        SetWindowHeight(brand_ ? 260 : 215);
        // Both calls depend on the final height: the footer goes to the bottom edge, and the
        // centring uses the whole window.
        footer_.MoveToOwnerBottom();
        CentreOverOwner();
    }

private:
    bool brand_;
    CQuillonIdentityHeader brandHeader_;
    CGenericHeader header_;
    CGenericFooter footer_;
};

class AccountPictures : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no dialog is built without the
    // test deployment.
    void SetUp() override { ASSERT_EQ(0, Testkit::UseTestDeployment()); }

    // DoModal blocks, so the checks are registered beforehand and run from inside the dialog's own
    // modal loop. The same function serves all the dialogs here, whatever their template.
    void Look(Dlgkit::Dialog& dialog, const std::string& name) {
        Guikit::OnNextModal([&](wxDialog&) {
            ASSERT_TRUE(Guikit::RunUntil([&] { return dialog.IsShownOnScreen(); }));
            // Handling one event can queue others, so several rounds pass before positions are
            // measured and the picture is taken.
            for (int i = 0; i < 5; ++i) Guikit::Settle();
            ExpectInside(&dialog, name);
            AccountScreen::SavePictureIfAsked(&dialog, name);
            dialog.EndDialog(2);
        });
        // DoModal has to hand back the 2 that the callback gave to EndDialog.
        EXPECT_EQ(2, dialog.DoModal(nullptr));
    }
};

TEST_F(AccountPictures, PanelsOnTemplate3123) {
    PanelsDialog brand(true);
    // The name becomes the picture's file name, so it must be unique or a later picture would
    // replace this one.
    Look(brand, "panels-3216-3142");
    PanelsDialog generic(false);
    Look(generic, "panels-3141-3142");
}

// The short text has one link; the long one has a line break, a web link and a mail link. Together
// they test how the dialog sizes itself to its text.
TEST_F(AccountPictures, ServerMessageDialog) {
    CCustomMessageDlg shortText(
        L"Your account needs attention. <a href=\"https://www.test.invalid/a\">Open "
        L"your account</a> to continue.");
    Look(shortText, "server-message-short");
    CCustomMessageDlg longText(
        L"The server could not complete the request because the token's registration has expired.\n"
        L"Visit <a href=\"https://www.test.invalid/renew\">the renewal page</a> or "
        L"<a href=\"mailto:help@test.invalid\">write to us</a>; your administrator can also renew the "
        L"registration for you from the management console.");
    Look(longText, "server-message-long");
}

// Every kind of run-time control at the sizes the dialogs give them.
TEST_F(AccountPictures, RunTimeControls) {
    class Controls : public Dlgkit::Dialog {
    public:
        Controls() : Dlgkit::Dialog(3123) {}
        void OnInitDialog() override {
            SetTitle(LoadStringEntry(3217));
            header_.subtitle = LoadStringEntry(3217);
            header_.CreatePanel(this);
            header_.Show();
            footer_.CreatePanel(this);
            footer_.Show();
            Dlgkit::SetControlText(footer_.GetControl(1), LoadStringEntry(3203));
            using namespace Dlgkit;
            wxWindow* text =
                CreateDialogControl(this, 203, kControlStatic, LoadStringEntry(3197), 0, 304, 32);
            PlaceControl(text, 40, 100);
            wxWindow* edit = CreateDialogControl(this, 216, kControlEdit, "", 0, 40, 21);
            SetControlText(edit, LoadStringEntry(3215));
            PlaceControl(edit, 40, 140);
            // The static_cast is not checked at run time: it relies on kControlEdit creating a
            // wxTextCtrl. The casts to wxComboBox and wxGauge below depend on their control kinds
            // in the same way.
            auto* phone =
                static_cast<wxTextCtrl*>(CreateDialogControl(this, 214, kControlEdit, "", 0, 190, 21));
            SetCueBanner(phone, LoadStringEntry(3198));
            // The phone box starts 6 units after the code box (40 + 40 + 6) and ends at 276, level
            // with the 236-unit controls placed at 40 below it.
            PlaceControl(phone, 86, 140);
            auto* countries = CreateDialogControl(this, 215, kControlDropDownList, "", 0, 236, 21);
            FillCountryCombo(static_cast<wxComboBox*>(countries));
            PlaceControl(countries, 40, 170);
            auto* questions = CreateDialogControl(this, 209, kControlComboBox, "", 0, 236, 21);
            static_cast<wxComboBox*>(questions)->Append(LoadStringEntry(3228));
            static_cast<wxComboBox*>(questions)->SetSelection(0);
            PlaceControl(questions, 40, 200);
            // The questions box already has id 209, so the link gets 309 and a lookup by id stays
            // unambiguous.
            wxWindow* link = CreateDialogControl(this, 209 + 100, kControlLink, LoadStringEntry(3190),
                                                 kStyleRightAlign, 236, 14);
            PlaceControl(link, 40, 230);
            auto* progress =
                static_cast<wxGauge*>(CreateDialogControl(this, 205, kControlProgress, "", 0, 304, 10));
            // The range is set first so that the forty steps advance on the scale up to 1000.
            progress->SetRange(1000);
            for (int i = 0; i < 40; ++i) StepProgress(progress);
            PlaceControl(progress, 40, 252);
            wxWindow* button =
                CreateDialogControl(this, 230, kControlButton, LoadStringEntry(3204), 0, 80, 21);
            PlaceControl(button, 290, 140);
            wxWindow* picture = CreateDialogControl(this, 201, kControlBitmap, "", 0, 32, 32);
            SetControlBitmap(picture, 3222);
            PlaceControl(picture, 360, 100);
            // The progress bar starts at 252 and is 10 high; another 21 + 87 units below it leave
            // room for the footer, 370 in all.
            SetWindowHeight(252 + 10 + 21 + 87);
            footer_.MoveToOwnerBottom();
            CentreOverOwner();
        }

    private:
        CQuillonIdentityHeader header_;
        CGenericFooter footer_;
    } controls;
    Look(controls, "run-time-controls");
}

TEST_F(AccountPictures, ChooserTemplate3214) {
    class Chooser : public Dlgkit::Dialog {
    public:
        Chooser() : Dlgkit::Dialog(3214) {}
        void OnInitDialog() override {
            // The list comes with template 3214, so it is looked up instead of being created at
            // run time.
            auto* list = static_cast<wxListCtrl*>(GetControl(3201));
            // wxListCtrl takes column widths in pixels, so the 200 and 115 units are scaled first.
            list->AppendColumn(LoadStringEntry(3176), wxLIST_FORMAT_LEFT, Dlgkit::ScaleY(200));
            list->AppendColumn(LoadStringEntry(3192), wxLIST_FORMAT_LEFT, Dlgkit::ScaleY(115));
            // InsertItem fills the first column and returns the row's index, which the second
            // column and the selection need.
            long row = list->InsertItem(0, "ann@test.invalid");
            list->SetItem(row, 1, "F0-00-00-12-34");
            // The second argument is the mask: just the selection bit changes.
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            CentreOverOwner();
        }
    } chooser;
    Look(chooser, "chooser-3214");
}

}  // namespace
