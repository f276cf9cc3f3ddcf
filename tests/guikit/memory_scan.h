// Looking for a secret left behind in this process's memory: freed blocks
// included, which the address sanitizer keeps unread by the program.
#pragma once

#include <string>

namespace Guikit {

// Whether any writable mapping of the process holds `text` (ASCII) as wide
// characters (four bytes each, as a wxString or std::wstring holds it).
// The probe's own copy of those bytes is not counted. The allocator writes
// over the first 16 bytes of a freed block: look for a secret's tail (from
// its fifth character on), not its head.
bool MemoryHoldsWide(const std::string& text);

}  // namespace Guikit
