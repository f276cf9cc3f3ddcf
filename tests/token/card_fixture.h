// A card layer connected to simulated tokens in a simulated PC/SC service.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testkit/sim_pcsc.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "token/card/card_connection.h"

namespace TokenTests {

inline Varnock::TokenId Id(uint8_t kind, uint32_t serial) {
    return Varnock::MakeTokenId(serial, kind);
}

inline std::vector<uint8_t> Filled(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

class CardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        service = std::make_unique<Testkit::SimPcsc>();
        token = std::make_unique<Testkit::TokenSimulator>(Id(0x12, 7));
        token->RequireChannelForChanges(false);  // the card layer's commands, sent raw on purpose
        service->AddReader("Sim Reader 0", token.get());
        card = std::make_unique<Varnock::CardConnection>();
    }
    // Connects the card layer to the first token and clears the trace.
    void ConnectAndSelect() {
        ASSERT_EQ(card->ConnectFromReader(0, false), 0);
        token->ClearTrace();
    }
    // A new service, token and connection, for one row of a table.
    void Fresh() {
        card.reset();
        service.reset();
        SetUp();
    }
    void TearDown() override { card.reset(); }

    std::unique_ptr<Testkit::SimPcsc> service;
    std::unique_ptr<Testkit::TokenSimulator> token;
    std::unique_ptr<Varnock::CardConnection> card;
};

}  // namespace TokenTests
