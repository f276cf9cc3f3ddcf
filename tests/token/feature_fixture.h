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
        token->RequireChannelForChanges(false);  // the card layer's commands, sent raw on purpose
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

    // From now on, a command whose INS, P1 and P2 match gets `reply` (data and
    // status word) instead of the token's answer; all else reaches the token.
    void OverrideReply(uint8_t ins, uint8_t p1, uint8_t p2, std::vector<uint8_t> reply) {
        override_ = {ins, p1, p2, std::move(reply), token.get(), {}};
        card->transportHook = &OverrideHook;
        card->hookUser = &override_;
    }

private:
    struct Override {
        uint8_t ins, p1, p2;
        std::vector<uint8_t> reply;
        Testkit::TokenSimulator* token;
        std::vector<uint8_t> pending;
    };
    static int32_t OverrideHook(void* user, uint8_t* buffer, uint32_t length, uint8_t* reply,
                                uint32_t* replyLength) {
        auto* o = static_cast<Override*>(user);
        std::vector<uint8_t> answer;
        if (buffer && length >= 4 && buffer[1] == o->ins && buffer[2] == o->p1 && buffer[3] == o->p2) {
            // The data waits for GET RESPONSE, as the token's own replies do.
            o->pending.assign(o->reply.begin(), o->reply.end() - 2);
            answer = {0x61, static_cast<uint8_t>(o->pending.size())};
        } else if (buffer && length >= 4 && buffer[1] == 0xC0 && !o->pending.empty()) {
            answer = o->pending;
            answer.insert(answer.end(), o->reply.end() - 2, o->reply.end());
            o->pending.clear();
        } else {
            return Testkit::SimulatorTransportHook(o->token, buffer, length, reply, replyLength);
        }
        if (answer.size() > *replyLength) return 1;
        std::copy(answer.begin(), answer.end(), reply);
        *replyLength = static_cast<uint32_t>(answer.size());
        return 0;
    }
    Override override_{};
};

}  // namespace TokenTests
