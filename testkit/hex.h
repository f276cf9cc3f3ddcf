// Byte strings written as hex in test tables: "7c0389" or "7C 03 89".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Testkit {

// Hex digits to bytes; spaces are skipped. A stray character or an odd digit
// count is a fault of the table and aborts the test run.
std::vector<uint8_t> Hex(std::string_view text);

}  // namespace Testkit
