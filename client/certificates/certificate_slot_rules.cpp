/*
 * Writes slot numbers into list item texts, reads them back, and picks the number of slots from a
 * token's version.
 */
#include "client/certificates/certificate_slot_rules.h"

#include <cwctype>

#include "token/features/piv_objects.h"

namespace Varnock {

int PivSlotCount(int version) {
    return version < kRsa2048Version ? kPivSlotsLegacy : kPivSlots;
}

std::wstring SlotItemText(int slot, const std::wstring& rest) {
    std::wstring number = std::to_wstring(slot);
    if (number.size() < 2) number.insert(0, 2 - number.size(), L' ');
    return number + L". " + rest;
}

int SlotOfItemText(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
    int slot = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        digits = true;
        slot = slot * 10 + (text[at] - L'0');
        // Leaving once the number passes 24 keeps a long run of digits from overflowing: "250"
        // returns 0 at its third digit.
        if (slot > kPivSlots) return 0;
    }
    return digits && slot >= 1 ? slot : 0;
}

}  // namespace Varnock
