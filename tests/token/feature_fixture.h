// A card connected to one simulated token of a chosen kind and applet
// version, for the card features' tests.
#pragma once

#include <string>
#include <vector>

#include "card_fixture.h"
#include "testkit/token_sim_features.h"

namespace TokenTests {

class FeatureFixture : public CardFixture {
protected:
    // Replaces the token with a new one, connects and selects it.
    void UseToken(int version, uint8_t kind = 0x12, uint32_t serial = 7) {
        card.reset();
        service->RemoveCard(0);
        token = std::make_unique<Testkit::TokenSimulator>(Id(kind, serial), version);
        service->InsertCard(0, token.get());
        card = std::make_unique<Varnock::CardConnection>();
        ConnectAndSelect();
    }

    // "INS P1 P2" of every command the token received, GET RESPONSE left out.
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const std::string& header : token->TraceHeaders()) {
            if (header.compare(3, 2, "C0") == 0) continue;
            out.push_back(header.substr(3, 8));
        }
        return out;
    }

    // Verifies the PIN on the simulated token, as a session would.
    void UnlockWithPin(const std::vector<uint8_t>& pin = {'1', '2', '3', '4', 0xFF, 0xFF, 0xFF, 0xFF}) {
        token->SetReference(0x80, pin);
        ASSERT_EQ(card->VerifyPin(std::string(pin.begin(), pin.begin() + 4)), 0);
        token->ClearTrace();
    }

    Testkit::SimCardFeatures& Sim() { return token->Features(); }
};

}  // namespace TokenTests
