// A simulated token set up as its user has it, shared by the token handle
// tests and the vault client's end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "testkit/token_sim.h"

namespace Testkit {

// Stored description and PIN, and answers to questions when given.
void PersonalizeSimToken(TokenSimulator& token, const std::string& description,
                         const std::string& pin = "1234", const std::vector<std::string>& questions = {},
                         const std::vector<std::string>& answers = {});
void SetSimTokenPin(TokenSimulator& token, const std::string& pin, int tries = 3);
// The reference of the n-th answer (from 1) for the token's version.
uint8_t SimTokenAnswerRef(const TokenSimulator& token, int n);

}  // namespace Testkit
