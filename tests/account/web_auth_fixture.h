// The secure sign-in's engine without a window: its ticks driven by the
// test, its follow-up dialogs answered by a scripted view, and real token,
// vault and account-service traffic behind it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/minidriver_policy.h"
#include "account/sign_in/web_auth_engine.h"
#include "tests/account/account_fixture.h"
#include "tests/account/sign_in_world.h"
#include "token/handle/token_handle.h"
#include "vault/vault_client.h"

inline const Varnock::TokenId kUser = Varnock::ParseTokenId("05-00-00-12-34");

class ScriptedView : public WebAuthView {
public:
    void LayOutPage(const WebAuthPageLayout& layout) override { layouts.push_back(layout); }
    void StepProgress() override {}
    void StartTimer() override { timer = true; }
    void StopTimer() override { timer = false; }
    bool TimerRunning() const override { return timer; }
    void EndDialog(int code) override { endCode = code; }
    void HideDialog() override { hidden = true; }
    void ShowDialog() override { hidden = false; }
    Platform::SecureString ReadPin() override {
        ++pinReads;
        return pin;
    }
    void FocusPin() override {}
    void DisableFooter() override { footerDisabled = true; }
    void Warn(const std::wstring& text) override { warnings.push_back(text); }
    bool AskYesNo(const std::wstring&) override { return yes; }
    void ShowServerMessage(const std::string& text, uint32_t) override { serverMessages.push_back(text); }
    void OpenAddress(const std::wstring& address) override { opened.push_back(address); }
    int RunPersonalization(Platform::SecureString& newPin, bool expired) override {
        personalizations.push_back(expired);
        return personalize ? personalize(newPin) : Varnock::kCancelledByUser;
    }
    WizardEnd RunAddSoftToken(const Varnock::SoftTokenListEntry* existing, bool reset,
                              const FormMap* status) override {
        softWizards.push_back(status != nullptr && status->count("Status") ? std::string(status->at("Status"))
                                                                           : "");
        (void)existing;
        (void)reset;
        return softWizard ? softWizard() : WizardEnd{};
    }
    int RunAddUsbToken(const Platform::SecureString&) override {
        ++usbWizards;
        return usbWizardCode;
    }
    ChooserEnd RunChooser(const Varnock::SoftTokenListEntry& current) override {
        ++choosers;
        return chooser ? chooser(current) : ChooserEnd{};
    }

    int LastPage() const { return layouts.empty() ? -1 : layouts.back().page; }

    bool timer = false;
    int endCode = -1;
    bool hidden = false;
    bool footerDisabled = false;
    bool yes = false;
    int pinReads = 0;
    Platform::SecureString pin;
    std::vector<WebAuthPageLayout> layouts;
    std::vector<std::wstring> warnings;
    std::vector<std::string> serverMessages;
    std::vector<std::wstring> opened;
    std::vector<bool> personalizations;
    std::function<int(Platform::SecureString&)> personalize;
    std::vector<std::string> softWizards;
    std::function<WizardEnd()> softWizard;
    int usbWizards = 0;
    int usbWizardCode = 1;
    int choosers = 0;
    std::function<ChooserEnd(const Varnock::SoftTokenListEntry&)> chooser;
};

class WebAuthEngineTest : public AccountServiceTest {
protected:
    void SetUp() override {
        AccountServiceTest::SetUp();
        world = std::make_unique<SignInWorld>();
        // After the simulated service: the handle's card connection takes it.
        token = std::make_unique<Varnock::Token>();
        InitMinidriverEventLog();
    }
    void TearDown() override {
        engine.reset();
        token.reset();
        world.reset();
        AccountServiceTest::TearDown();
    }

    void Begin(const Varnock::VaultLink& link, std::string group = "") {
        engine = std::make_unique<WebAuthEngine>(view, vault, *token, link, std::move(group), "020000001234");
        engine->Start();
    }
    // Ticks as the window's timer would until `done` holds (false after
    // about twenty seconds: a bound on the wait, not a measured time).
    // `done` is asked only between worker passes, as the window reads the
    // engine, so that it may read what the worker writes.
    bool TickUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 4000; ++i) {
            if (!engine->WorkerActive()) {
                if (done()) return true;
                if (view.timer && !engine->Ended()) engine->OnTimer();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !engine->WorkerActive() && done();
    }
    bool WaitForPage(int page) {
        return TickUntil([&] { return view.LastPage() == page && engine->WorkerState() == 0; });
    }
    // Types the PIN, presses OK and waits until the dialog ended or showed
    // the page again.
    void SubmitPin(const std::string& pin) {
        view.pin = pin;
        const size_t before = view.layouts.size();
        const int page = engine->Page();
        engine->OnOK();
        ASSERT_TRUE(TickUntil([&] {
            if (view.endCode >= 0) return true;
            for (size_t i = before; i < view.layouts.size(); ++i)
                if (view.layouts[i].page == page && engine->WorkerState() == 0) return true;
            return false;
        }));
    }

    // A VERIFY reached the USB token, plain or inside the secure channel.
    bool PinTriedOnUsbToken() {
        for (const auto& header : world->token->TraceHeaders())
            if (header.rfind("00 20", 0) == 0 || header.find("[00 20") != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<SignInWorld> world;
    ScriptedView view;
    Varnock::VaultClient vault;
    std::unique_ptr<Varnock::Token> token;
    std::unique_ptr<WebAuthEngine> engine;
};

