/*
 * Holds the rules behind the Security Level choice and the personalization fields as plain
 * functions without any controls, so dialogs can share them. One function lists the levels a token
 * can have, another judges description and PINs, and a third writes the chosen level's settings
 * into an operation request, passing the picked time through OfflineUseEnd. No state is kept
 * between calls.
 */
#include "client/master/security_levels.h"

#include "token/card/card_support.h"
#include "token/master/operation_request.h"
#include "token/text.h"

namespace Varnock {
namespace {

constexpr size_t kMinPinCharacters = 4;
constexpr size_t kMaxPinCharacters = 8;
constexpr int64_t kLastOfflineUseEnd = 2145938400;

// The bytes the text takes in UTF-8, as WideToUtf8 writes it (a character
// that is no scalar value becomes U+FFFD), counted without copying the PIN.
size_t Utf8Length(std::wstring_view text) {
    size_t bytes = 0;
    for (const wchar_t c : text) {
        const uint32_t code = static_cast<uint32_t>(c);
        // A lone surrogate such as 0xD800 falls in the three-byte range, and so does any value
        // above 0x10FFFF, because U+FFFD, which replaces both, takes three bytes itself. For
        // example, "aé" counts 1 + 2 = 3.
        if (code < 0x80)
            bytes += 1;
        else if (code < 0x800)
            bytes += 2;
        else if (code < 0x10000 || code > 0x10FFFF)
            bytes += 3;
        else
            bytes += 4;
    }
    return bytes;
}

bool TooLong(std::wstring_view pin) {
    return pin.size() > kMaxPinCharacters || Utf8Length(pin) > kMaxPinLength;
}

FieldRefusal PinRefusal(const wchar_t* text) {
    return {false, L"Invalid PIN", text, PersonalizationField::kNewPin};
}

}  // namespace

SecurityLevelItems SecurityLevelChoiceItems(std::string_view modelUtf8, uint8_t version, uint32_t disabled) {
    SecurityLevelItems result;
    result.onlineOffered = version >= kVersionOnlineLevels && (disabled & kFeatureNoOnlineLevels) == 0;
    // PIN-only is dropped only when online levels take its place, so the list is never empty. With
    // bit 0x40 set, version 113 still gets PIN-only, while version 114 gets the three online
    // items.
    if (!result.onlineOffered || (disabled & kFeatureNoPinOnlyLevel) == 0)
        result.items.push_back({kLevelPinOnly, L"Require a PIN when using this " + Utf8ToWide(modelUtf8)});
    if (result.onlineOffered) {
        result.items.push_back({kLevelPinOnline, L"Require a PIN and get approval from server online"});
        result.items.push_back(
            {kLevelPinOccasionalOnline, L"Require a PIN and occasional approval from server online"});
        result.items.push_back({kLevelOnlineOnly, L"Require approval from server online (PIN not required)"});
    }
    return result;
}

int RefilledSelection(int previous, int count) {
    if (previous < 0) previous = 0;
    return previous < count ? previous : 0;
}

int64_t OfflineUseEnd(int64_t pickedSeconds) {
    return pickedSeconds >= 0 && pickedSeconds < (int64_t{1} << 31) ? pickedSeconds : kLastOfflineUseEnd;
}

FieldRefusal CheckPersonalizationFields(std::wstring_view description, std::wstring_view newPin,
                                        std::wstring_view verifyPin) {
    if (description.empty())
        return {false, L"Invalid Description", L"A description must be specified to continue.",
                PersonalizationField::kDescription};
    // Only two empty fields get this message; an empty new PIN beside a filled confirmation falls
    // through to the minimum-length refusal.
    if (newPin.empty() && verifyPin.empty()) return PinRefusal(L"A PIN must be specified to continue.");
    if (newPin.size() < kMinPinCharacters)
        return PinRefusal(L"The PIN must be at least four characters long.");
    // The confirmation is measured too, before the comparison, so "1234" confirmed with nine
    // characters is reported as too long rather than as a mismatch.
    if (TooLong(newPin) || TooLong(verifyPin))
        return PinRefusal(L"The PIN cannot be longer than eight characters.");
    if (newPin != verifyPin) return PinRefusal(L"The PINs do not match.");
    return {};
}

void SetRequestLevelSettings(TokenOperationRequest& request, uint8_t level, const std::string& server,
                             int64_t pickedOfflineEnd, int32_t maxOfflineUses) {
    request.settingsGiven = 1;
    request.value8F = 0;
    request.managementServer = server;
    // Of the offered levels only 17 (0x11) contains 0x10; for 1, 8 and 9 both offline fields keep
    // what the request already held.
    if (level & kLevelOfflineBit) {
        request.offlineDeadline = OfflineUseEnd(pickedOfflineEnd);
        request.maxOfflineUses = maxOfflineUses;
    }
}

}  // namespace Varnock
