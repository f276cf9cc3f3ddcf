/*
 * Builds the texts and derived flags of a token record without reading the token itself.
 * SetDescription needs the model and stored identifier already filled in, and SettleQuestions
 * relies on the personalized flag it sets.
 */
#include "token/token_info.h"

#include "token/text.h"

namespace Varnock {

std::string NotFoundText() {
    return ApplyTokenTerms("USB token not found.");
}
std::string NotProvisionedText() {
    return ApplyTokenTerms("The connected USB token is not provisioned correctly.");
}
std::string DescriptionUnavailableText() {
    return ApplyTokenTerms("USB token description is not available.");
}

TokenInfo DefaultTokenInfo() {
    TokenInfo info;
    info.securityLevel = 1;
    info.displayText = NotFoundText();
    info.model = ApplyTokenTerms("USB token");
    return info;
}

void SetDescription(TokenInfo& info, std::string description, bool serverToken) {
    info.description = std::move(description);
    std::string shown;
    if (!info.description.empty()) {
        info.personalized = 1;
        shown = info.description;
    } else {
        shown = "Not yet personalized. " + FormatTokenId(info.storedId);
    }
    // Overrides only the shown text; a description that was read stays in the record.
    if (serverToken) {
        info.personalized = 1;
        shown = FormatTokenId(info.storedId);
    }
    info.displayText = info.model + " - " + shown;
}

void SettleQuestions(TokenInfo& info) {
    // Tested before the placeholder is cleared: a placeholder in question 1 counts as text here,
    // so noQuestions is left unchanged although the question ends up empty.
    if (info.personalized && info.questions[0].empty() && info.questions[1].empty() &&
        info.questions[2].empty()) {
        info.noQuestions = 1;
    }
    if (info.questions[0] == "No questions have been configured. ") info.questions[0].clear();
}

}  // namespace Varnock
