/*
 * Checks both parts of an address and assembles the URL in a local, so a refusal leaves the
 * caller's target unchanged.
 */
#include "app/https_target.h"

#include <cstdio>

#include "vault/net/host_check.h"

bool MakeHttpsTarget(std::string_view server, std::string_view object, HttpsTarget& target) {
    HttpsTarget made;
    if (!Varnock::SplitHostPort(std::string(server), 443, made.host, made.port)) return false;
    if (object.empty() || object.front() != '/') return false;
    std::string path;
    for (char c : object) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        // A percent sign passes as it is, so text already escaped is not escaped twice: "/a b%20c"
        // becomes "/a%20b%20c".
        if (byte == ' ' || byte == '#' || byte > 0x7E) {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", byte);
            path += escaped;
        } else {
            path += c;
        }
    }
    made.url = "https://" + made.host + ":" + std::to_string(made.port) + path;
    target = std::move(made);
    return true;
}
