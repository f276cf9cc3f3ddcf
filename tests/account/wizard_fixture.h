// Shared set-up of the wizard GUI tests: the account test service, the vault
// test server standing in as the vault host of soft tokens, and what a user
// does in a wizard.
#pragma once

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "account/enrolment/enrolment_wizard.h"
#include "account_fixture.h"
#include "platform/shell_open.h"
#include "testkit/login_service.h"
#include "testkit/vault_test_server.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"
#include "vault/soft_token/soft_token_store.h"
#include "vault/vault_client.h"

class WizardTest : public SoftTokenServiceTest {
protected:
    void SetUp() override {
        SoftTokenServiceTest::SetUp();
        previous_shell_ = Platform::SetShellOpenHook([this](const std::string& address) {
            opened_.push_back(address);
            return 0;
        });
    }
    void TearDown() override {
        Platform::SetShellOpenHook(previous_shell_);
        SoftTokenServiceTest::TearDown();
    }

    // Runs the event loop until `done` holds or about `seconds` have passed.
    static bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            if (done()) return true;
            wxMilliSleep(5);
        }
        return done();
    }
    // The wizard shows `page` and no request runs.
    static bool WaitForPage(CEnrolmentWizard& wizard, int page) {
        return WaitFor([&] { return !wizard.IsBusy() && wizard.CurrentPage() == page; });
    }
    static bool WaitForEnd(wxDialog& dialog) {
        return WaitFor([&] { return !dialog.IsModal(); });
    }

    static wxTextCtrl* Edit(wxWindow& dialog, int id) {
        return static_cast<wxTextCtrl*>(dialog.FindWindow(id));
    }
    static void Fill(wxWindow& dialog, int id, const std::string& text) {
        wxTextCtrl* edit = Edit(dialog, id);
        edit->ChangeValue(wxString());
        Guikit::Type(edit, wxString::FromUTF8(text));
    }
    // The footer hands its click on as a posted command: let it through.
    static void ClickOk(wxWindow& dialog) {
        Guikit::Click(dialog.FindWindow(1));
        Guikit::Settle();
    }

    std::vector<std::string> opened_;

private:
    Platform::ShellOpenHook previous_shell_;
};
