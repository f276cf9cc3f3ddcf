// Personalizing a token (PIN, questions and answers, description) in its
// fixed order, and writing the user's own names for the token's groups.
#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"

namespace Varnock {

namespace {

constexpr uint32_t kTagQuestions[] = {0x5FC503, 0x5FC504, 0x5FC505};
constexpr size_t kGeneratedAnswer = 32;
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

int CardConnection::Personalize(bool skipQuestions, std::string pin, std::string description,
                                std::string question1, std::string answer1, std::string question2,
                                std::string answer2, std::string question3, std::string answer3) {
    Platform::WipeSecretOnExit wipePin(pin), wipe1(answer1), wipe2(answer2), wipe3(answer3);
    if (!pin.empty()) {
        // The PIN rules come from the token: unread, nothing is written.
        ManagementInfo info;
        int result = ReadManagementInfo(info);
        if (result != kTokenOk) return result;
        // Judged on what the token will keep: a longer PIN is cut to it.
        if (info.strongPinRequired && !IsStrongPassphrase(StoredPin(pin))) return kTokenWeakPassphrase;
        result = SetReferenceData(kReferencePin, pin);
        if (result != kTokenOk) return result;
        const int64_t stamp = info.pinStampOffsetDays != 0 ? DaysFromToday(info.pinStampOffsetDays) : 0;
        result = PutTimeStamp(static_cast<uint64_t>(stamp));
        if (result != kTokenOk) return result;
    }
    if (!skipQuestions) {
        if (answer1.empty()) {
            answer1.resize(kGeneratedAnswer);
            const int result = GetRandom(reinterpret_cast<uint8_t*>(answer1.data()), answer1.size());
            if (result != kTokenOk) return result;
        }
        const std::string* questions[] = {&question1, &question2, &question3};
        const std::string* answers[] = {&answer1, &answer2, &answer3};
        for (int i = 0; i < 3; ++i) {
            int result = WriteDataObjectText(kTagQuestions[i], *questions[i]);
            if (result == kTokenOk) result = SetReferenceData(AnswerReference(i + 1, version), *answers[i]);
            if (result != kTokenOk) return result;
        }
    }
    if (!description.empty()) return WriteDataObjectText(kTagDescription, description);
    return kTokenOk;
}

int CardConnection::WriteGroupNames(const std::vector<TokenGroup>& named) {
    // The list is written back whole: an unread part would be lost.
    GroupList second;
    int result = ReadGroupList(true, second);
    if (result != kTokenOk) return result;
    std::vector<TokenGroup> current;
    CollectGroups(current, true, false, &result);
    if (result != kTokenOk) return result;
    second.groups = GroupsNamedDifferently(current, named);
    return WriteGroupList(second, true, false);
}

}  // namespace Varnock
