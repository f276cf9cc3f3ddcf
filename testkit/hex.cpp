/*
 * Turns hex digits into bytes by holding the first digit of each pair in high until the second
 * comes, with -1 for none held.
 */
#include "testkit/hex.h"

#include <cstdio>
#include <cstdlib>

namespace Testkit {
namespace {

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<uint8_t> Hex(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        const int d = Digit(c);
        if (d < 0) {
            std::fprintf(stderr, "Testkit::Hex: not a hex digit in \"%.*s\"\n", static_cast<int>(text.size()),
                         text.data());
            std::abort();
        }
        // For "7C", 7 is held, then 7 << 4 | 12 gives 0x7C. Spaces don't clear high, so "7 C"
        // gives the same byte.
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) {
        std::fprintf(stderr, "Testkit::Hex: odd number of digits in \"%.*s\"\n",
                     static_cast<int>(text.size()), text.data());
        std::abort();
    }
    return out;
}

}  // namespace Testkit
