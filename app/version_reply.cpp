/*
 * Turns the server's text into a map, and the map into an offer if its version is higher than the
 * running one. HexToBytes serves the digest test, which relies on its count to tell a full digest
 * from a bad one.
 */
#include "app/version_reply.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>

#include "account/service/url_form.h"

std::map<std::string, std::string> ParseVersionReply(std::string_view text) {
    std::map<std::string, std::string> pairs;
    size_t pos = 0;
    for (;;) {
        size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) break;
        // The search starts after the "=", so a value may hold another: "path=/a?b=c" gives
        // "/a?b=c".
        size_t end = text.find_first_of("&\n", equals + 1);
        std::string_view value =
            text.substr(equals + 1, end == std::string_view::npos ? end : end - equals - 1);
        pairs[UrlFormDecode(text.substr(pos, equals - pos))] = UrlFormDecode(value);
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return pairs;
}

int LeadingVersionNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamped at each digit, so the next multiplication cannot overflow: "99999999999" ends at
        // 2147483647.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

bool ChooseUpdate(const std::map<std::string, std::string>& reply, int own_version, UpdateOffer& offer) {
    auto version = reply.find("version");
    auto host = reply.find("host");
    auto path = reply.find("path");
    auto hash = reply.find("hash");
    if (version == reply.end() || host == reply.end() || path == reply.end() || hash == reply.end())
        return false;
    // Whole numbers are compared: with version 18 running, "18.5" is refused and "19" taken. A
    // refusal leaves `offer` untouched.
    if (LeadingVersionNumber(version->second) <= own_version) return false;
    offer = {version->second, host->second, path->second, hash->second};
    return true;
}

size_t HexToBytes(uint8_t* buffer, size_t size, std::string_view text) {
    std::string digits(text);
    // "abc" is read as "abc0" and gives the bytes AB C0.
    if (digits.size() % 2 != 0) digits.push_back('0');
    std::memset(buffer, 0, size);
    size_t count = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = OPENSSL_hexchar2int(static_cast<unsigned char>(digits[i]));
        int low = OPENSSL_hexchar2int(static_cast<unsigned char>(digits[i + 1]));
        if (high < 0 || low < 0) {
            std::memset(buffer, 0, size);
            return 0;
        }
        // Tested before storing, so a 33rd pair never lands behind a 32-byte buffer.
        if (count == size) return size + 1;
        buffer[count++] = static_cast<uint8_t>(high << 4 | low);
    }
    return count;
}
