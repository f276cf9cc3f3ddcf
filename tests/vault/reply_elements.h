// Builds server replies for decoding tests: one command object holding a
// status of 0 and the given elements, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VaultTest {

struct Element {
    uint32_t tag;
    std::vector<uint8_t> value;

    Element(uint32_t t, std::vector<uint8_t> v) : tag(t), value(std::move(v)) {}
    Element(uint32_t t, const std::string& text) : tag(t), value(text.begin(), text.end()) {}
    Element(uint32_t t, const char* text) : Element(t, std::string(text)) {}
};

// Big-endian without leading zero bytes, as the server writes integers.
std::vector<uint8_t> Int(uint64_t value);
std::vector<uint8_t> Reply(uint8_t command, const std::vector<Element>& elements);

}  // namespace VaultTest
