// Token handles over a simulated smart-card service that holds several
// simulated tokens, each in a reader of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/sim_pcsc.h"
#include "testkit/sim_token_setup.h"
#include "testkit/test_deployment.h"
#include "testkit/token_sim.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/handle/token_handle.h"

namespace TokenTests {

class HandleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Testkit::UseTestDeployment(), 0);
        service = std::make_unique<Testkit::SimPcsc>();
    }
    void TearDown() override {
        handle.reset();
        service.reset();
    }

    // A new service with no readers, for the next row of a table.
    void Restart() {
        handle.reset();
        service.reset();
        tokens.clear();
        service = std::make_unique<Testkit::SimPcsc>();
    }

    // A new reader holding a new token; the reader's index is the token's.
    Testkit::TokenSimulator& Plug(const std::string& id, int version = 114) {
        tokens.push_back(std::make_unique<Testkit::TokenSimulator>(Varnock::ParseTokenId(id), version));
        service->AddReader("Reader " + std::to_string(tokens.size() - 1), tokens.back().get());
        return *tokens.back();
    }
    // A reader with nothing in it, which still takes an index.
    void PlugEmptyReader() {
        tokens.push_back(nullptr);
        service->AddReader("Reader " + std::to_string(tokens.size() - 1));
    }

    // A token as its user has it: stored identifier, description, PIN (and
    // answers to questions, when given).
    static void Personalize(Testkit::TokenSimulator& token, const std::string& description,
                            const std::string& pin = "1234", std::vector<std::string> questions = {},
                            std::vector<std::string> answers = {}) {
        if (answers.size() < questions.size()) answers.resize(questions.size());
        Testkit::PersonalizeSimToken(token, description, pin, questions, answers);
    }
    static void SetPin(Testkit::TokenSimulator& token, const std::string& pin, int tries = 3) {
        Testkit::SetSimTokenPin(token, pin, tries);
    }
    static uint8_t AnswerRef(const Testkit::TokenSimulator& token, int n) {
        return Testkit::SimTokenAnswerRef(token, n);
    }
    static void SetManagement(Testkit::TokenSimulator& token, const Varnock::ManagementInfo& info) {
        token.SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
    }
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    Varnock::Token& Handle() {
        if (!handle) handle = std::make_unique<Varnock::Token>();
        return *handle;
    }

    std::unique_ptr<Testkit::SimPcsc> service;
    std::vector<std::unique_ptr<Testkit::TokenSimulator>> tokens;
    std::unique_ptr<Varnock::Token> handle;
};

}  // namespace TokenTests
