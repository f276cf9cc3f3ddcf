// A simulated token set up as its user has it, shared by the token handle
// tests, the vault client's end-to-end tests, the sign-ins and the demo.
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
// A token as it leaves the factory: the test deployment's factory PIN
// ("12345678") and its no-answer value ("NOANSWER") at answer 1, which a
// first personalization verifies, and both group lists empty.
void MakeFactorySimToken(TokenSimulator& token, int tries = 3);
// The reference of the n-th answer (from 1) for the token's version.
uint8_t SimTokenAnswerRef(const TokenSimulator& token, int n);
// A user's token as issued and personalized: description and PIN,
// management information with the security level and no server, both group
// lists empty, and registration data carrying a blob of the deployment's
// key 00-00-00-00-08 (so that a vault server can file its association).
void IssueSimUserToken(TokenSimulator& token, const std::string& description, const std::string& pin,
                       uint8_t level);
// A Master in use: description and PIN, no questions (its operations open on
// the PIN alone), management information naming `server` with the
// "Everyone" group, both group lists empty, and the same registration data as
// an issued user token, so that a vault server files its association.
void IssueSimMasterToken(TokenSimulator& token, const std::string& description, const std::string& pin,
                         const std::string& server);

}  // namespace Testkit
