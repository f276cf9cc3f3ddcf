/*
 * Splits a session link's value into a SessionRequest in one pass, from left to right.
 * ParseSessionValue first has the session code checked, then compares the rest with the item
 * prefix and with the key prefixes in a table. The first prefix that fits settles the outcome, and
 * anything else ends as kErrorInvalidParameter.
 */
#include "client/links/session_value.h"

#include <climits>

#include "token/features/piv_objects.h"
#include "vault/session_code.h"
#include "vault/status.h"

namespace Varnock {
namespace {

bool StartsWith(const std::string& text, const char* prefix, size_t length) {
    // A text shorter than the prefix compares unequal, so it needs no length check of its own.
    return text.compare(0, length, prefix, length) == 0;
}

// The leading decimal digits (none read as 0), kept within an int.
int LeadingNumber(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value cannot outgrow a long long: "2147483648" gives
        // INT_MAX, which is no valid slot.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace

SessionRequest ParseSessionValue(const std::string& value) {
    SessionRequest request;
    if (!IsSessionCode(std::string_view(value).substr(0, kSessionCodeLength))) {
        request.result = kErrorInvalidParameter;
        return request;
    }
    request.sessionCode = value.substr(0, kSessionCodeLength);
    const std::string rest = value.substr(kSessionCodeLength);
    if (rest.empty()) return request;

    struct KeyPrefix {
        const char* text;
        size_t length;
        int operation;
    };
    static constexpr KeyPrefix kKeyPrefixes[] = {
        {"&rsa_gen=", 9, kKeyGenerate}, {"&rsa_import=", 12, kKeyImport}, {"&rsa_renew=", 11, kKeyRenew}};

    if (StartsWith(rest, "&id=", 4)) {
        request.itemId = rest.substr(4);
        if (request.itemId.size() != kItemIdLength) {
            request.itemId.clear();
            request.result = kErrorInvalidParameter;
        }
        return request;
    }
    for (const KeyPrefix& prefix : kKeyPrefixes) {
        if (StartsWith(rest, prefix.text, prefix.length)) {
            request.keyOperation = prefix.operation;
            // "&rsa_gen=3" gives index 2. Without digits the number is 0 and the index -1, which
            // is refused below.
            request.keySlot = LeadingNumber(rest.substr(prefix.length)) - 1;
            // A slot the token does not have fails as the certificate write
            // would, before anything is asked.
            if (request.keySlot < 0 || request.keySlot >= kPivSlots) request.result = kErrorGenFailure;
            return request;
        }
    }
    request.result = kErrorInvalidParameter;
    return request;
}

}  // namespace Varnock
