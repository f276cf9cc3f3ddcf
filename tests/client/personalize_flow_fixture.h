// The personalization flow and the Master operations loop under test: the
// Master dialogs' world (simulated tokens, each a reader of its own) and a
// token client whose token handle the flows work with.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "account/token_client.h"
#include "client/prompt/usb_portal_prompt.h"
#include "master_fixture.h"
#include "token/card/card_support.h"
#include "token/features/personalization_data.h"

namespace MasterTests {

inline constexpr char kFactoryPin[] = "12345678";  // the test deployment's factory_pin
inline constexpr char kNoAnswer[] = "NOANSWER";    // and its no_answer_value

// The next modal dialog must be a T; `action` drives it.
template <typename T>
void Expect(std::function<void(T&)> action) {
    Guikit::OnNextModal([action](wxDialog& dialog) {
        if (T* shown = Guikit::ShownAs<T>(dialog)) action(*shown);
    });
}

class FlowTest : public MasterDialogTest {
protected:
    void SetUp() override {
        MasterDialogTest::SetUp();
        client_ = std::make_unique<Varnock::TokenClient>();
    }
    void TearDown() override {
        client_.reset();
        MasterDialogTest::TearDown();
    }

    // A token as it leaves the factory, plugged in: the factory PIN and the
    // no-answer value.
    Testkit::TokenSimulator& Factory(uint8_t kind, uint32_t serial) {
        Testkit::TokenSimulator& sim = Blank(kind, serial);
        Testkit::SetSimTokenPin(sim, kFactoryPin);
        sim.SetReference(Testkit::SimTokenAnswerRef(sim, 1), Varnock::ReferenceCardForm(0xA2, kNoAnswer));
        Plug(sim);
        return sim;
    }
    // Selects the token in the client's handle, as the screen table does.
    void Select(const Testkit::TokenSimulator& sim) {
        ASSERT_EQ(client_->token.SelectById(sim.AppletId()), 0);
    }

    // Waits for the prompt to take the PIN, types it and presses OK.
    static void EnterPin(Varnock::wxUsbPortalPrompt& prompt, const std::string& pin) {
        if (!WaitFor([&] { return prompt.ReadyForInput() && prompt.pinEdit->IsEnabled(); }, 10000))
            Guikit::Fail("the prompt never took a PIN");
        Guikit::Type(prompt.pinEdit, pin);
        Guikit::Click(prompt.okButton);
    }

    static std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        for (const MessageBoxRequest& box : Guikit::ShownMessageBoxes())
            captions.push_back(box.caption.utf8_string());
        return captions;
    }
    static std::string Text(const Testkit::TokenSimulator& sim, uint32_t tag) {
        std::vector<uint8_t> content;
        if (!sim.DataObject(tag, content)) return "<none>";
        return {content.begin(), content.end()};
    }
    static bool PinIs(const Testkit::TokenSimulator& sim, const std::string& pin) {
        return sim.ReferenceValue(Varnock::kReferencePin) == Varnock::ReferenceCardForm(0x80, pin);
    }
    // The client's handle still holds the PIN: a session gets the right from it.
    bool PinVerified() {
        Varnock::TokenSession session(client_->token, Varnock::kRightPin);
        return session.Result() == 0;
    }

    std::unique_ptr<Varnock::TokenClient> client_;
};

}  // namespace MasterTests
