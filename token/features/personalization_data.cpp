/*
 * Judges a personalization record and tells what kind of request it is; the checks only read the
 * record, and its destructor wipes the PIN and the answers.
 */
#include "token/features/personalization_data.h"

#include "platform/secure_memory.h"
#include "token/token_result.h"

namespace Varnock {

namespace {

constexpr size_t kMinimumSecret = 4;

}  // namespace

PersonalizationData::~PersonalizationData() {
    Platform::WipeSecret(newPin);
    for (std::string& answer : answers) Platform::WipeSecret(answer);
}

int CheckPersonalization(const PersonalizationData& data, bool personalized) {
    if (!personalized && (data.newPin.empty() || data.description.empty())) return kTokenWrongData;
    if (!data.newPin.empty() && data.newPin.size() < kMinimumSecret) return kTokenWrongData;
    // A question whose answer is empty fails too, since size 0 is below the minimum. A pair left
    // wholly empty passes, as does an empty PIN on a token already personalized.
    for (size_t i = 0; i < data.questions.size(); ++i) {
        const bool given = !data.questions[i].empty() || !data.answers[i].empty();
        if (given && data.answers[i].size() < kMinimumSecret) return kTokenWrongData;
    }
    return kTokenOk;
}

bool IsPinChangeOnly(const PersonalizationData& data) {
    if (!data.description.empty()) return false;
    for (const std::string& question : data.questions) {
        if (!question.empty()) return false;
    }
    return true;
}

bool HasNoAnswers(const PersonalizationData& data) {
    for (const std::string& answer : data.answers) {
        if (!answer.empty()) return false;
    }
    return true;
}

}  // namespace Varnock
