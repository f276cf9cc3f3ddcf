// Outside text on its way to standard output: no page or server may end a
// line early or send the terminal its own commands.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// `text` with every control byte (0x00-0x1F, 0x7F), every UTF-8 encoded C1
// control (U+0080-U+009F) and every byte 0x80-0x9F that is not part of a
// well-formed UTF-8 character written as "\xNN" per byte; everything else,
// other UTF-8 included, is kept as it is.
std::string EscapeControlBytes(std::string_view text);

}  // namespace Platform
