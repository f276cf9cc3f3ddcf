/*
 * Writes a form map into a request body, reads a reply back into one, and checks the address the
 * body goes to. Both directions use the form-URL codec, which keeps "&" and "=" inside a key or
 * value apart from the separators. Values pass through plain strings only on their way between
 * codec and map or body, and those strings are wiped there.
 */
#include "account/service/account_form.h"

#include <cstdio>

#include "account/service/url_form.h"

Platform::SecureString BuildFormBody(const FormMap& form) {
    Platform::SecureString body;
    for (const auto& [key, value] : form) {
        // Even an empty key and value add "=", so the body is empty only before the first pair.
        // The pairs a: "x y" and b: "1&2" give "a=x+y&b=1%262".
        if (!body.empty()) body += '&';
        std::string encoded = UrlFormEncode(key);
        body += encoded;
        body += '=';
        encoded = UrlFormEncode(value);
        body += encoded;
        Platform::WipeSecret(encoded);
    }
    return body;
}

// Splits first and decodes afterwards, so an escaped "%26" stays inside its value. In "a=1&b" the
// tail without "=" is dropped. `reply` must not point into `form`, which is emptied first.
void ParseFormReply(std::string_view reply, FormMap& form) {
    form.clear();
    size_t start = 0;
    while (start < reply.size()) {
        const size_t equals = reply.find('=', start);
        if (equals == std::string_view::npos) break;
        const size_t amp = reply.find('&', equals + 1);
        const size_t end = amp == std::string_view::npos ? reply.size() : amp;
        std::string value = UrlFormDecode(reply.substr(equals + 1, end - equals - 1));
        form[UrlFormDecode(reply.substr(start, equals - start))] = value;
        Platform::WipeSecret(value);
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    if (form.empty() && !reply.empty()) {
        std::string text = UrlFormDecode(reply);
        form["Error"] = text;
        Platform::WipeSecret(text);
    }
}

namespace {

bool IsHostCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.';
}

}  // namespace

bool ParseServiceAddress(std::string_view text, ServiceAddress& out) {
    // Reset first and filled only at the end, so a failure leaves it empty with port 0.
    out = {};
    std::string_view rest = text;
    std::string scheme = "https";
    if (const size_t sep = rest.find("://"); sep != std::string_view::npos) {
        scheme = std::string(rest.substr(0, sep));
        for (char& c : scheme)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (scheme != "https" && scheme != "http") return false;
        rest.remove_prefix(sep + 3);
    }
    const size_t colon = rest.find(':');
    const std::string_view host = rest.substr(0, colon);
    if (host.empty() || host.front() == '-' || host.front() == '.') return false;
    // A "/" or "?" fails here or among the port digits; that is how a path or query is refused,
    // even a lone trailing "/".
    for (char c : host)
        if (!IsHostCharacter(c)) return false;
    int port = scheme == "https" ? 443 : 80;
    if (colon != std::string_view::npos) {
        const std::string_view digits = rest.substr(colon + 1);
        // Five digits keep the value at or below 99999, so it cannot overflow before the range
        // check.
        if (digits.empty() || digits.size() > 5) return false;
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return false;
    }
    out.scheme = scheme;
    out.host = std::string(host);
    out.port = port;
    return true;
}

std::string FormatErrorCode(uint32_t code) {
    return std::to_string(code);
}

std::string FormatTokenIdHex(const Varnock::TokenId& id) {
    // Ten digits and the terminating null.
    char text[11];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X", id.bytes[0], id.bytes[1], id.bytes[2],
                  id.bytes[3], id.bytes[4]);
    return text;
}
