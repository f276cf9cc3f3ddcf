/*
 * Reads the machine policy for the minidriver and applies it to PIN rules and event logging. The
 * readers open the key anew on each call, so a policy change takes effect at the next check
 * without a restart. Event logging differs: its setting is read only in InitMinidriverEventLog,
 * which must run before ReportMinidriverEvent has a source to report to. The source is shared by
 * the whole process and guarded by g_eventMutex.
 */
#include "account/minidriver_policy.h"

#include <mutex>
#include <vector>

#include "account/strings.h"
#include "platform/event_log.h"
#include "platform/registry.h"
#include "token/text.h"

const char kMinidriverPolicyKey[] = "QuillonIdentity\\Minidriver";

namespace {

const char kEventSourceName[] = "Quillon Minidriver";

std::mutex g_eventMutex;
Platform::EventSource* g_eventSource = nullptr;  // process-wide, until deregistered

// Each backslash-n becomes LF CR, keeping the length.
void ExpandLineBreaks(std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'n') {
            text[i] = '\n';
            text[i + 1] = '\r';
            // Steps over the second character of the pair just replaced.
            ++i;
        }
    }
}

// Single bits, so the classes found in a PIN can be collected in one mask.
enum CharacterClass { kUpper = 1, kLower = 2, kDigit = 4, kSpecial = 8 };

int ClassOf(char byte) {
    // Taken as a signed value: every byte of 0x80 and above is special.
    signed char c = static_cast<signed char>(byte);
    if (c >= 'A' && c <= 'Z') return kUpper;
    if (c >= 'a' && c <= 'z') return kLower;
    if (c >= '0' && c <= '9') return kDigit;
    return kSpecial;
}

}  // namespace

// A missing key, a missing value and a failed read all give the default, so callers can't tell
// them apart.
uint32_t ReadPolicyDword(const char* name, uint32_t defaultValue) {
    Platform::RegistryKey key;
    uint32_t value = 0;
    if (key.Open(Platform::RegistryHive::kMachinePolicy, kMinidriverPolicyKey) != Platform::kRegistryOk ||
        key.ReadDword(name, value) != Platform::kRegistryOk)
        return defaultValue;
    return value;
}

// Empty stands for an absent value as well as for one that is set but empty.
std::string ReadPolicyString(const char* name) {
    Platform::RegistryKey key;
    std::string value;
    if (key.Open(Platform::RegistryHive::kMachinePolicy, kMinidriverPolicyKey) != Platform::kRegistryOk ||
        key.ReadString(name, value) != Platform::kRegistryOk)
        return {};
    ExpandLineBreaks(value);
    return value;
}

std::wstring ReadPolicyWideString(const char* name) {
    std::string text = ReadPolicyString(name);
    return text.empty() ? std::wstring() : Varnock::Utf8ToWide(text);
}

// Tests length, then the number of character types, then each required class, and stops at the
// first rule broken. The message is optional; when the PIN passes, it is left unchanged.
bool CheckPinComplexity(std::string_view pin, std::wstring* message) {
    uint32_t minLength = ReadPolicyDword("PinMinLength", 4);
    uint32_t maxLength = ReadPolicyDword("PinMaxLength", 8);
    uint32_t minTypes = ReadPolicyDword("PinMinCharacterTypes", 1);
    const struct {
        const char* name;
        int characterClass;
    } required[] = {{"PinRequireUppercase", kUpper},
                    {"PinRequireLowercase", kLower},
                    {"PinRequireNumerical", kDigit},
                    {"PinRequireSpecialChars", kSpecial}};
    auto fail = [&](std::wstring text) {
        if (message != nullptr) *message = std::move(text);
        return false;
    };
    // Lengths count bytes, not characters: a character stored in two bytes counts as two. Both
    // limits are inclusive, so 4 to 8 bytes pass by default.
    if (pin.size() < minLength) return fail(LoadFormattedString(3110, minLength));
    if (pin.size() > maxLength) return fail(LoadFormattedString(3111, maxLength));
    int present = 0;
    // For "ab12" the mask is kLower | kDigit, that is 2 | 4 = 6, which counts as two types below.
    for (char c : pin) present |= ClassOf(c);
    uint32_t types = 0;
    for (int bit : {kUpper, kLower, kDigit, kSpecial})
        if (present & bit) ++types;
    if (types < minTypes) return fail(LoadFormattedString(3106));
    // A required class counts only if its policy value is non-zero; absent values read as 0 and
    // demand nothing.
    for (const auto& rule : required)
        if (ReadPolicyDword(rule.name, 0) != 0 && (present & rule.characterClass) == 0)
            return fail(LoadFormattedString(3106));
    return true;
}

void InitMinidriverEventLog() {
    Platform::RegistryKey key;
    uint32_t logging = 0;
    // Logging is off only when the value can be read and is 0. A missing key or value leaves it
    // on.
    bool off =
        key.Open(Platform::RegistryHive::kMachinePolicy, kMinidriverPolicyKey) == Platform::kRegistryOk &&
        key.ReadDword("EventLogging", logging) == Platform::kRegistryOk && logging == 0;
    std::lock_guard<std::mutex> lock(g_eventMutex);
    if (off) {
        Platform::DeregisterEventSource(g_eventSource);
        // Reset to null so that a later call with logging enabled registers again. The null test
        // below keeps repeated calls from registering a second source.
        g_eventSource = nullptr;
    } else if (g_eventSource == nullptr) {
        g_eventSource = Platform::RegisterEventSource(kEventSourceName);
    }
}

void ReportMinidriverEvent(uint32_t eventId, const char* first, const char* second) {
    std::vector<std::string> strings;
    // The second string is used only together with the first, so the inserts keep their positions.
    if (first != nullptr) {
        strings.emplace_back(first);
        if (second != nullptr) strings.emplace_back(second);
    }
    // Held through the report, so InitMinidriverEventLog can't deregister the source while it is
    // in use.
    std::lock_guard<std::mutex> lock(g_eventMutex);
    Platform::ReportEvent(g_eventSource, Platform::kEventInformation, 0, eventId, strings);
}
