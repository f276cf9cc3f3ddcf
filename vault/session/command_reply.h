// Reading a command's reply: the first top-level element with the command's
// tag, entered, so that its reply values can be found by tag.
#pragma once

#include <cstdint>
#include <vector>

#include "token/card/tlv.h"

namespace Varnock {

inline bool EnterReply(const std::vector<uint8_t>& reply, uint8_t command, TlvReader& reader) {
    reader = TlvReader(reply, false);
    return reader.Find(command) && reader.Enter();
}

}  // namespace Varnock
