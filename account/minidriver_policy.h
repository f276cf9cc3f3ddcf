// The smart-card minidriver's machine policy and its event source.
//
// The policy is the key "QuillonIdentity\Minidriver" of the machine policy
// hive (platform/registry.h): /etc/xdg/QuillonIdentity/Minidriver.conf,
// group [Minidriver], or the same under another $XDG_CONFIG_DIRS folder.
// The program only reads it, afresh at every use; a missing key gives every
// value its default. Values and defaults:
//   EventLogging (on), PinMaxAge (-1: no expiry), PinExpiredMessage,
//   PinMinLength 4, PinMaxLength 8, PinMinCharacterTypes 1,
//   PinRequireUppercase / Lowercase / Numerical / SpecialChars 0,
//   PinComplexityMessage, SkipRecoverySetup 0, ManagementServer,
//   ManagementServerPort 443, MasterTokenManagement 1, RegistrationPolicy,
//   MasterRegistrationPolicy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The policy key, as a registry path of the machine policy hive.
extern const char kMinidriverPolicyKey[];

// A 32-bit value; `defaultValue` when the key or the value is missing or the
// value is not a 32-bit number. Any thread.
uint32_t ReadPolicyDword(const char* name, uint32_t defaultValue);
// A text value (UTF-8; "" when missing), each backslash-n pair replaced in
// place by the two characters LF CR. Any thread.
std::string ReadPolicyString(const char* name);
std::wstring ReadPolicyWideString(const char* name);

// True when `pin` (bytes) meets the policy's PIN rules; otherwise false, and
// `message` (when given) receives the reason: entry 3110 (too short), 3111
// (too long) or 3106 (character classes).
bool CheckPinComplexity(std::string_view pin, std::wstring* message);

// Event source "Quillon Minidriver" and its events (information, category 0).
enum MinidriverEvent : uint32_t {
    kEventPinChanged = 0x60000005,    // the applet identifier
    kEventPinExpired = 0x60000006,    // the applet identifier, the expiry moment
    kEventPersonalized = 0x60000007,  // the applet identifier, the display text
};

// Applies EventLogging: 0 deregisters the process's source; anything else (or
// no value) registers it unless it is registered. Every token client's
// constructor calls it, on the user-interface thread.
void InitMinidriverEventLog();
// Writes an event while the source is registered; 0, 1 or 2 strings (a
// second without a first is not written). Any thread.
void ReportMinidriverEvent(uint32_t eventId, const char* first = nullptr, const char* second = nullptr);
