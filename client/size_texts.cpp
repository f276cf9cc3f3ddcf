/*
 * Turns byte counts, access levels and large numbers into display text. FormatByteSize picks the
 * unit and the precision, then leaves the wording to WholeUnits or OneDecimal.
 */
#include "client/size_texts.h"

#include <charconv>
#include <string_view>

namespace Varnock {
namespace {

std::wstring Widen(std::string_view ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring WholeUnits(uint64_t bytes, int shift, const wchar_t* unit) {
    // The shift drops the remainder: 2047 bytes give "1 KB".
    return std::to_wstring(bytes >> shift) + L" " + unit;
}

// "%.1f", rounded as printf rounds, with "." in every locale.
std::wstring OneDecimal(uint64_t bytes, int shift, const wchar_t* unit) {
    const double value = static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << shift);
    char text[32];
    // FormatByteSize passes at most 99 units, so the longest text is "99.0" and the buffer can't
    // run out.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return Widen(std::string_view(text, static_cast<size_t>(end - text))) + L" " + unit;
}

}  // namespace

std::wstring FormatByteSize(uint64_t bytes) {
    struct Unit {
        int shift;
        const wchar_t* name;
    };
    // Above 1 of a unit up to 99 of it: one decimal; above 99 up to 1024:
    // whole units.
    static constexpr Unit kUnits[] = {{20, L"MB"}, {30, L"GB"}, {40, L"TB"}, {50, L"PB"}};
    if (bytes == 0) return L"0 KB";
    if (bytes < 1024) return L"1 KB";
    if (bytes <= uint64_t{1} << 20) return WholeUnits(bytes, 10, L"KB");
    for (const Unit& unit : kUnits) {
        const uint64_t one = uint64_t{1} << unit.shift;
        // 1572864 bytes give "1.5 MB"; 104857600 bytes are past the limit of 99 and give "100 MB".
        if (bytes <= 99 * one) return OneDecimal(bytes, unit.shift, unit.name);
        if (unit.shift == 50 || bytes <= 1024 * one) return WholeUnits(bytes, unit.shift, unit.name);
    }
    return {};  // not reached: every count ends in the last unit
}

std::wstring AccessLevelText(uint32_t level) {
    // Looks at the low byte only; 3 and above read "Manager".
    switch (level & 0xFF) {
        case 0:
            return L"None";
        case 1:
            return L"Read-Only";
        case 2:
            return L"Read/Write";
        default:
            return L"Manager";
    }
}

std::wstring FormatThousands(uint64_t value) {
    std::wstring text;
    while (value / 1000 != 0) {
        const std::wstring group = std::to_wstring(value % 1000);
        // Pads each group to three digits: 1234005 yields ",005", then ",234,005", and the
        // remaining 1 goes in front.
        text.insert(0, L"," + std::wstring(3 - group.size(), L'0') + group);
        value /= 1000;
    }
    return std::to_wstring(value) + text;
}

}  // namespace Varnock
