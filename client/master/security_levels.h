// The security levels a Master can give a token, and the rules the register,
// duplicate and modify dialogs share for them and for the personalization
// fields. The choice of levels itself is in security_level_choice.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace Varnock {

// Levels are rights flags: PIN, online approval, offline use within limits.
inline constexpr uint8_t kLevelPinOnly = 1;
inline constexpr uint8_t kLevelPinOnline = 9;
inline constexpr uint8_t kLevelPinOccasionalOnline = 17;
inline constexpr uint8_t kLevelOnlineOnly = 8;
// The bit that makes a level carry the offline limits.
inline constexpr uint8_t kLevelOfflineBit = 0x10;

// Disabled-feature bits that govern the levels offered.
inline constexpr uint32_t kFeatureNoOnlineLevels = 0x20;
inline constexpr uint32_t kFeatureNoPinOnlyLevel = 0x40;
// The online levels need a token of this version or later.
inline constexpr uint8_t kVersionOnlineLevels = 114;

struct SecurityLevelItem {
    uint8_t level;
    std::wstring text;
};

struct SecurityLevelItems {
    bool onlineOffered = false;
    std::vector<SecurityLevelItem> items;  // in the choice's order
};

// The items of the Security Level choice for a token of this model (UTF-8),
// version and disabled-feature word.
SecurityLevelItems SecurityLevelChoiceItems(std::string_view modelUtf8, uint8_t version, uint32_t disabled);

// The item to select after refilling: the previous selection (negative
// counts as 0) while it is below the new count, else 0.
int RefilledSelection(int previous, int count);

// The offline-use end a request carries for a picked time: the seconds since
// 1970, or 2145938400 for a time outside 0 to 2^31 - 1.
int64_t OfflineUseEnd(int64_t pickedSeconds);
struct TokenOperationRequest;
// Marks the request's settings given for `level`: management value 0, the
// Master's server, and with the offline bit the offline-use end and limit.
void SetRequestLevelSettings(TokenOperationRequest& request, uint8_t level, const std::string& server,
                             int64_t pickedOfflineEnd, int32_t maxOfflineUses);
// The picker's first value: 30 days after `now`.
inline constexpr std::time_t kDefaultOfflineSpan = 2592000;

// Which personalization field a refusal sends the focus to.
enum class PersonalizationField { kNone, kDescription, kNewPin };

struct FieldRefusal {
    bool ok = true;
    std::wstring caption;
    std::wstring text;
    PersonalizationField focus = PersonalizationField::kNone;
};

// The checks of the description and the two PIN fields that lock a token's
// personalization, in their order; the first that fails is returned. Lengths
// count characters, and a PIN also may not have more UTF-8 bytes than the
// token keeps.
FieldRefusal CheckPersonalizationFields(std::wstring_view description, std::wstring_view newPin,
                                        std::wstring_view verifyPin);

}  // namespace Varnock
