/*
 * Accepts or refuses host names and ports by plain character and range checks. SplitHostPort
 * builds on the other two checks and writes its outputs only when both pass.
 */
#include "vault/net/host_check.h"

#include <cctype>
#include <charconv>

namespace Varnock {

bool IsValidHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    size_t label = 0;
    for (char c : host) {
        // isalnum is undefined for negative char values, so the byte is made unsigned first.
        auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        if (!std::isalnum(u) && c != '-' && c != '_') return false;
        if (++label > 63) return false;
    }
    return true;  // a trailing dot (fully qualified) is allowed
}

bool IsValidPort(long long port) {
    return port >= 1 && port <= 65535;
}

bool SplitHostPort(const std::string& text, int default_port, std::string& host, int& port) {
    size_t colon = text.find(':');
    std::string name = text.substr(0, colon);
    int number = default_port;
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        long long value = 0;
        // from_chars skips no blanks and stops at the first character that does not fit, so end
        // must reach the end of the text: 443x and 1:2 are refused.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            !IsValidPort(value))
            return false;
        number = static_cast<int>(value);
    }
    if (!IsValidHostName(name) || !IsValidPort(number)) return false;
    host = name;
    port = number;
    return true;
}

}  // namespace Varnock
