#include "client/links/screen_value.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/output_escape.h"
#include "vault/status.h"

namespace Varnock {
namespace {

// strtol's reading: leading blanks, an optional sign, the digits (none read
// as 0). False when the number does not fit an int.
bool ReadNumber(const char* text, int& number) {
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    number = static_cast<int>(value);
    return true;
}

// The text after the first occurrence of key, cut at the next "&".
std::string ParameterText(const std::string& value, const char* key) {
    const size_t at = value.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + std::char_traits<char>::length(key);
    return value.substr(start, value.find('&', start) - start);
}

}  // namespace

ScreenRequest ParseScreenValue(const std::string& value) {
    ScreenRequest request;
    request.numbersFit = ReadNumber(value.c_str(), request.index);
    request.id = ParameterText(value, "&id=");
    request.clientId = ParameterText(value, "&client_id=");
    request.name = ParameterText(value, "&name=");
    request.duplicate = value.find("&duplicate") != std::string::npos;
    if (const size_t at = value.find("&tab="); at != std::string::npos) {
        if (!ReadNumber(value.c_str() + at + 5, request.tab)) request.numbersFit = false;
    }
    return request;
}

int CheckScreenRequest(const ScreenRequest& request) {
    if (!request.numbersFit || request.index < 0 || request.index > kScreenLast)
        return kErrorInvalidParameter;
    if (request.index >= kScreenFirstListedItem && request.index <= kScreenLastListedItem &&
        request.id.empty())
        return kErrorInvalidName;
    return 0;
}

std::string ScreenRequestLine(const ScreenRequest& request) {
    // Built by hand: the id and the name are UTF-8 and stay so, whatever the
    // locale. They come from a page: their control bytes are escaped.
    return "ShowScreenFromUrl: index=" + std::to_string(request.index) + ", id='" +
           Platform::EscapeControlBytes(request.id) + "', name='" +
           Platform::EscapeControlBytes(request.name) + "', dup=" + (request.duplicate ? "1" : "0") +
           ", tab=" + std::to_string(request.tab) + "\n";
}

}  // namespace Varnock
