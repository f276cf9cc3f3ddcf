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

#include "account/enrolment_wizard.h"
#include "account_fixture.h"
#include "platform/shell_open.h"
#include "testkit/login_service.h"
#include "testkit/vault_test_server.h"
#include "tests/account/screen.h"
#include "tests/guikit/guikit.h"
#include "vault/soft_token_store.h"
#include "vault/vault_client.h"

class WizardTest : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        vault_server_ = std::make_unique<Testkit::VaultTestServer>(Testkit::VaultTestServer::Options{});
        ASSERT_TRUE(vault_server_->Start());
        logins_ = std::make_unique<Testkit::LoginService>(*vault_server_);
        SetAccountSetting("vault_host", "localhost:" + std::to_string(vault_server_->Port()));
        previous_shell_ = Platform::SetShellOpenHook([this](const std::string& address) {
            opened_.push_back(address);
            return 0;
        });
    }
    void TearDown() override {
        Platform::SetShellOpenHook(previous_shell_);
        logins_.reset();
        vault_server_.reset();
        AccountServiceTest::TearDown();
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

    // A soft token stored here and known verified by the service.
    void StoreVerifiedToken(const Varnock::TokenId& id, const std::string& email, const std::string& pin) {
        Varnock::VaultClient creator;
        ASSERT_EQ(creator.CreateSoftToken("localhost", vault_server_->Port(), id, 5, email, pin, "", false),
                  0);
        service_->AddAccount(email, {});
        Testkit::ServiceToken token;
        token.email = email;
        token.verified = true;
        token.counter = 0x30;
        service_->AddSoftToken(FormatTokenIdHex(id), token);
    }
    Varnock::SoftTokenListEntry EntryOf(const Varnock::TokenId& id) {
        for (const auto& entry : vault_.ListSoftTokens("", 443))
            if (entry.token_id == id) return entry;
        ADD_FAILURE() << "no soft token " << Varnock::FormatTokenId(id);
        return {};
    }
    int LoginWith(const Varnock::TokenId& id, const std::string& pin) {
        Varnock::VaultClient client;
        const int rc = client.Connect("localhost", vault_server_->Port(), 30000);
        return rc != 0 ? rc : client.LoginWithSoftToken(id, pin, "");
    }
    // No request to the account service carried `secret` in any form.
    void ExpectNoRequestHolds(const std::string& secret) {
        for (const auto& r : service_->Requests()) {
            EXPECT_EQ(r.http.body.find(secret), std::string::npos) << r.script;
            for (const auto& [k, v] : r.fields)
                EXPECT_EQ(v.find(secret), std::string::npos) << r.script << " " << k;
        }
    }

    Varnock::VaultClient vault_;
    std::unique_ptr<Testkit::VaultTestServer> vault_server_;
    std::unique_ptr<Testkit::LoginService> logins_;
    std::vector<std::string> opened_;

private:
    Platform::ShellOpenHook previous_shell_;
};
