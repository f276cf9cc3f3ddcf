// Texts of sizes, vault access levels and counts, written the same whatever
// the locale ("." before the decimal, "," between thousands).
#pragma once

#include <cstdint>
#include <string>

namespace Varnock {

// A byte count in 1024-based units: "0 KB", "1 KB" below a KB, whole units
// up to 1 MB, then one decimal up to 99 units and whole units up to 1024 of
// them ("1.0 MB" just above 1 MB, "99.0 MB", "99 MB" one byte above it).
std::wstring FormatByteSize(uint64_t bytes);

// By the low 8 bits: "None", "Read-Only", "Read/Write", else "Manager".
std::wstring AccessLevelText(uint32_t level);

// "1,234,567".
std::wstring FormatThousands(uint64_t value);

}  // namespace Varnock
