/*
 * Fills a simulated token by writing its data objects, references and named key directly, so a
 * test can start from a chosen state. The two Issue functions store the named key, run
 * PersonalizeSimToken, then add management information and empty group lists. PersonalizeSimToken
 * sets the PIN through SetSimTokenPin. The place of an answer depends on the version the token
 * reports at the time of the call, so the version has to be settled before these functions run.
 */
#include "testkit/sim_token_setup.h"

#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/management_info.h"
#include "token/features/personalization_data.h"
#include "token/token_id.h"

namespace Testkit {

void PersonalizeSimToken(TokenSimulator& token, const std::string& description, const std::string& pin,
                         const std::vector<std::string>& questions, const std::vector<std::string>& answers) {
    token.SetDataObject(Varnock::kTagDescription, {description.begin(), description.end()});
    SetSimTokenPin(token, pin);
    // The shorter list sets the count: three questions with two answers store two pairs, and the
    // default empty lists store none.
    for (size_t i = 0; i < questions.size() && i < answers.size(); ++i) {
        // Questions take consecutive tags, 0x5FC503 for the first and 0x5FC504 for the second,
        // while answers are counted from 1, hence the + 1 below.
        token.SetDataObject(0x5FC503 + static_cast<uint32_t>(i), {questions[i].begin(), questions[i].end()});
        token.SetReference(SimTokenAnswerRef(token, static_cast<int>(i) + 1),
                           Varnock::ReferenceCardForm(0x82, answers[i]));
    }
}

void SetSimTokenPin(TokenSimulator& token, const std::string& pin, int tries) {
    token.SetReference(Varnock::kReferencePin, Varnock::ReferenceCardForm(Varnock::kReferencePin, pin),
                       tries);
}

void MakeFactorySimToken(TokenSimulator& token, int tries) {
    SetSimTokenPin(token, "12345678", tries);
    const uint8_t answer = SimTokenAnswerRef(token, 1);
    token.SetReference(answer, Varnock::ReferenceCardForm(answer, "NOANSWER"));
    // Tokens leave the factory with both group lists, empty.
    token.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList({}));
    token.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList({}));
}

uint8_t SimTokenAnswerRef(const TokenSimulator& token, int n) {
    // For n = 1 this gives 0xA2 from version 112 on and 0x82 before it.
    return static_cast<uint8_t>((token.Version() >= 112 ? 0xA1 : 0x81) + n);
}

void IssueSimUserToken(TokenSimulator& token, const std::string& description, const std::string& pin,
                       uint8_t level) {
    // The parentheses matter: this is 32 bytes that each hold 8, where braces would make a vector
    // of the two values 32 and 8.
    token.SetNamedKey(Varnock::ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
    PersonalizeSimToken(token, description, pin);
    Varnock::ManagementInfo info;
    info.securityLevel = level;
    token.SetDataObject(0x5FC506, Varnock::EncodeManagementInfo(info));
    token.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
    token.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
}

void IssueSimMasterToken(TokenSimulator& token, const std::string& description, const std::string& pin,
                         const std::string& server) {
    token.SetNamedKey(Varnock::ParseTokenId("00-00-00-00-08"), std::vector<uint8_t>(32, 8));
    PersonalizeSimToken(token, description, pin);
    const std::string noQuestions = Varnock::kNoQuestionsText;
    // PersonalizeSimToken got no questions and wrote nothing at this tag, so the text for no
    // questions takes the place of the first question.
    token.SetDataObject(0x5FC503, {noQuestions.begin(), noQuestions.end()});
    const uint8_t answer = SimTokenAnswerRef(token, 1);
    // Answer 1 holds the same value as on a factory token, so code that verifies it finds the
    // no-answer value.
    token.SetReference(answer, Varnock::ReferenceCardForm(answer, "NOANSWER"));
    Varnock::ManagementInfo info;
    info.groups.push_back({Varnock::kEveryoneGroupId, "Everyone", 1});
    info.managementServer = server;
    token.SetDataObject(Varnock::kTagManagementInfo, Varnock::EncodeManagementInfo(info));
    token.SetDataObject(Varnock::kTagFirstGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
    token.SetDataObject(Varnock::kTagSecondGroupList, Varnock::EncodeGroupList(Varnock::GroupList{}));
}

}  // namespace Testkit
