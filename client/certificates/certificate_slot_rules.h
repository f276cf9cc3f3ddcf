// The slot lists of the certificates dialog: each item starts with its slot
// number (1 to 24) as "%2d. ", and the handlers read the slot back from it.
#pragma once

#include <string>

namespace Varnock {

inline constexpr int kRsa2048Version = 112;

// 4 slots below the version that holds 24.
int PivSlotCount(int version);

// " 3. " + rest.
std::wstring SlotItemText(int slot, const std::wstring& rest);

// The slot (1 to 24) an item's leading decimal number names; 0 for none.
int SlotOfItemText(const std::wstring& text);

}  // namespace Varnock
