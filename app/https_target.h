// The address of an HTTPS request, built only from parts that cannot change
// what is asked of whom: a checked host and a path that stays a path.
#pragma once

#include <string>
#include <string_view>

struct HttpsTarget {
    std::string host;
    int port = 443;
    std::string url;  // "https://host:port/path?query"
};

// `server` is "host" or "host:port" (443 by default); `object` must begin
// with "/" and hold no control bytes. Spaces, "#" and bytes above 0x7E are
// sent percent-encoded, every other byte as it is. False when either part
// is unusable.
bool MakeHttpsTarget(std::string_view server, std::string_view object, HttpsTarget& target);
