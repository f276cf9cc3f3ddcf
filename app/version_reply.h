// The update server's answer to the version check, and the decision taken
// on it. Pure: no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// key=value pairs separated by "&" or a line feed, keys and values
// form-encoded. A key is the text between the previous pair and the next
// "="; a later pair with the same key replaces the value.
std::map<std::string, std::string> ParseVersionReply(std::string_view text);

// The leading decimal number of a version text ("18.5" is 18; no digits: 0),
// read like atoi: leading blanks and a sign allowed; saturates.
int LeadingVersionNumber(std::string_view text);

struct UpdateOffer {
    std::string version;  // as the server wrote it
    std::string host;     // "host[:port]" of the download
    std::string path;
    std::string hash;  // SHA-256 of the new executable, hexadecimal
};

// True when the reply names "version", "host", "path" and "hash" and the
// version's leading number is above `own_version`.
bool ChooseUpdate(const std::map<std::string, std::string>& reply, int own_version, UpdateOffer& offer);

// Hexadecimal digits (either case) to bytes, a pair a byte; an odd count is
// completed with a trailing "0". The rest of `buffer` is zeroed. Returns the
// bytes decoded, `size` + 1 when the text holds more pairs than fit, and 0
// when a character is no hexadecimal digit.
size_t HexToBytes(uint8_t* buffer, size_t size, std::string_view text);
