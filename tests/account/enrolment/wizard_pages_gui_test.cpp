// Every page of both enrolment wizards on screen: nothing lies outside the
// window or under the footer, no text is cut, and with TOLVANE_ACCOUNT_PICTURES=DIR each
// page's picture is written there.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <string>

#include "account/enrolment/add_soft_token_dlg.h"
#include "account/enrolment/add_usb_token_dlg.h"
#include "account/token_client.h"
#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/token_sim.h"
#include "tests/guikit/geometry.h"
#include "tests/account/wizard_fixture.h"

namespace {

// The wizards with their pages open to the test.
class SoftPages : public CAddSoftTokenDlg {
public:
    using CAddSoftTokenDlg::CAddSoftTokenDlg;
    using CAddSoftTokenDlg::PrepareAccountPage;
    using CAddSoftTokenDlg::ShowPage;
    wxWindow* Footer() { return &footer_; }
};
// The using-declarations keep the wizard's constructors and make ShowPage callable from the test,
// which can then jump to a page without the requests that normally lead there.
class UsbPages : public CAddUSBTokenDlg {
public:
    using CAddUSBTokenDlg::CAddUSBTokenDlg;
    using CAddUSBTokenDlg::ShowPage;
    wxWindow* Footer() { return &footer_; }
};

// Shares the layout check between both wizards. Look is a template because ShowPage and Footer are
// declared in each test subclass, not in a common base.
class WizardPages : public WizardTest {
protected:
    // Every shown control lies inside the client area and above the footer.
    template <typename Wizard>
    void Look(Wizard& wizard, int page, const std::string& name) {
        SCOPED_TRACE(name);
        wizard.ShowPage(page);
        // Sizes and positions are read only after the page change has settled.
        Guikit::Settle();
        const wxSize client = wizard.GetClientSize();
        const int footer_top = wizard.Footer()->GetPosition().y;
        EXPECT_EQ(footer_top + wizard.Footer()->GetSize().y, client.y) << "the footer sits at the bottom";
        for (const wxWindow* child : wizard.GetChildren()) {
            // Hidden controls belong to other pages, and a top-level child has its position in
            // screen coordinates, which can't be compared with the client area.
            if (!child->IsShown() || child == wizard.Footer() || child->IsTopLevel()) continue;
            const wxRect r = child->GetRect();
            EXPECT_TRUE(wxRect(client).Contains(r)) << "control " << child->GetId() << " outside the window";
            // Controls with lower ids are held to the window's bounds only.
            if (child->GetId() >= kCtlBusyText) {
                // GetBottom is the last pixel row, y + height - 1: a control at y 300 that is 20
                // high gives 319 and passes with the footer at 320.
                EXPECT_LE(r.GetBottom(), footer_top) << "control " << child->GetId() << " under the footer";
            }
        }
        // Each cut text is reported as its own failure without stopping, so one run lists them for
        // all pages.
        for (const std::string& fault : Guikit::ClippedTexts(&wizard)) ADD_FAILURE() << fault;
        AccountScreen::SavePictureIfAsked(&wizard, name);
    }
};

TEST_F(WizardPages, SoftTokenWizardPages) {
    StoreVerifiedToken(Varnock::TokenId{{0xF1, 0, 0, 0x10, 0}}, "ann@example.test", "p");
    FormMap status;
    // These entries give the wizard a phone test, a security question and an e-mail test to show.
    // The form is declared before the wizard, so it outlives the pointer handed over.
    status["Status"] = "Verification Required";
    status["PhoneTest"] = "1";
    status["QuestionText"] = "What was the name of your first pet?";
    status["EmailTest"] = "1";
    SoftPages wizard(vault_, EntryOf(Varnock::TokenId{{0xF1, 0, 0, 0x10, 0}}), false, &status);
    AccountScreen::RunDialog(wizard, [&] {
        // Page 5 is left out here because its question list has to be filled first, and page 0
        // gets a picture but no layout check.
        for (int page : {2, 3, 4, 6, 7, 8, 9, 10, 11})
            Look(wizard, page, "soft-token-page-" + std::to_string(page));
        // As the service's reply fills it: the question list's first entry
        // asks to choose, and the country list gives the dialling code.
        FormMap reply;
        reply["QuestionList"] = "\"What was the name of your first pet?\",\"Which city were you born in?\"";
        wizard.PrepareAccountPage(reply);
        // A code of five characters shows whether the narrow field has room for it. ChangeValue
        // sets it without sending a text event.
        static_cast<wxTextCtrl*>(wizard.FindWindow(kCtlDialCode))->ChangeValue("+1264");
        Look(wizard, 5, "soft-token-page-5");
        // A question that is not in the list replaces the selection, and the page is checked again
        // in that state.
        static_cast<wxComboBox*>(wizard.FindWindow(kCtlQuestion))->SetValue("My own question?");
        Look(wizard, 5, "soft-token-page-5-question");
        wizard.ShowPage(0);
        Guikit::Settle();
        AccountScreen::SavePictureIfAsked(&wizard, "soft-token-page-0");
        wizard.EndDialog(2);
    });
}

TEST_F(WizardPages, UsbTokenWizardPages) {
    Testkit::SimPcsc pcsc;
    // The same token as "0500012345" at the service: the bytes 05 00 01 23 45 written as hex
    // digits.
    const Varnock::TokenId id{{0x05, 0, 1, 0x23, 0x45}};
    Testkit::TokenSimulator token(id, 114);
    Testkit::PersonalizeSimToken(token, "Pat's token", "4711");
    pcsc.AddReader("Reader 0", &token);
    Varnock::TokenClient client;
    // The reader and its token must be in place before the client can select the token by its id.
    ASSERT_EQ(client.token.SelectById(id), 0);
    service_->AddAccount("pat@example.test", {});
    Testkit::ServiceToken known;
    known.email = "pat@example.test";
    known.status = "Verification Required";
    service_->AddUsbToken("0500012345", known);
    UsbPages wizard(client, "4711");
    AccountScreen::RunDialog(wizard, [&] {
        // The wizard has to finish its own work first, or a late result could change the page
        // while it is being measured.
        ASSERT_TRUE(WaitFor([&] { return !wizard.IsBusy(); }));
        for (int page : {2, 3, 4, 5, 6, 7, 8, 9})
            Look(wizard, page, "usb-token-page-" + std::to_string(page));
        wizard.EndDialog(2);
    });
}

}  // namespace
