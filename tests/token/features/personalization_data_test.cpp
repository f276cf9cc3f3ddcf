/*
 * Runs a table of PIN, description, question and answer combinations through CheckPersonalization
 * and IsPinChangeOnly. Record builds each input, and the loop compares the result code, 0 or 5,
 * and the PIN-only verdict, given whether the token is already personalized.
 */
#include "token/features/personalization_data.h"

#include <gtest/gtest.h>

#include "token/token_result.h"

namespace {

using Varnock::PersonalizationData;

PersonalizationData Record(std::string pin, std::string description, std::string question = "",
                           std::string answer = "") {
    PersonalizationData data;
    data.newPin = std::move(pin);
    data.description = std::move(description);
    // Only entry 1 is set, so a row carries at most one question pair and the other entries keep
    // their defaults.
    data.questions[1] = std::move(question);
    data.answers[1] = std::move(answer);
    return data;
}

TEST(PersonalizationData, WeakInputIsRefused) {
    struct Row {
        const char* name;
        PersonalizationData data;
        bool personalized;
        int expected;
        // Decided by an empty description and question alone: the answer "tabby" without a PIN
        // still counts as PIN only.
        bool pinOnly;
    };
    const Row rows[] = {
        {"a PIN of three characters", Record("123", ""), true, 5, true},
        {"a PIN of four characters", Record("1234", ""), true, 0, true},
        {"a new token without a description", Record("1234", ""), false, 5, true},
        {"a new token without a PIN", Record("", "Pupil"), false, 5, false},
        {"a new token with both", Record("1234", "Pupil"), false, 0, false},
        {"a question with a short answer", Record("", "Pupil", "Pet?", "cat"), true, 5, false},
        {"an answer without its question, long enough", Record("", "", "", "tabby"), true, 0, true},
        {"a question alone", Record("", "", "Pet?", ""), true, 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Varnock::CheckPersonalization(row.data, row.personalized), row.expected);
        EXPECT_EQ(Varnock::IsPinChangeOnly(row.data), row.pinOnly);
    }
}

}  // namespace
