// What a user sets on a token when personalizing it, and the rules that
// judge the record before anything is written.
#pragma once

#include <array>
#include <string>

namespace Varnock {

// Ten UTF-8 strings; a record with no description and no questions asks for
// a PIN change only (its answers are then not used).
struct PersonalizationData {
    std::string newPin;
    std::string description;  // data object 5FC502
    std::string groupText8C;  // texts of the second group list
    std::string groupText8D;
    std::array<std::string, 3> questions;
    std::array<std::string, 3> answers;

    PersonalizationData() = default;
    ~PersonalizationData();  // the PIN and the answers are wiped
    PersonalizationData(const PersonalizationData&) = default;
    PersonalizationData& operator=(const PersonalizationData&) = default;
};

// The question text a token gets when the user gives no answers.
inline constexpr const char* kNoQuestionsText = "No questions have been configured. ";

// 0, or 5: a token not yet personalized needs a new PIN and a description;
// a new PIN has at least 4 characters; an answer given with its question (or
// alone) has at least 4 characters.
int CheckPersonalization(const PersonalizationData& data, bool personalized);
// No description and no questions.
bool IsPinChangeOnly(const PersonalizationData& data);
bool HasNoAnswers(const PersonalizationData& data);

}  // namespace Varnock
