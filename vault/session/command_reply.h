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

// Whether the reply is a message whose status could be read: the server
// answered, whatever the status says. A request with no such reply may or
// may not have been carried out.
inline bool ReplyCarriesStatus(const std::vector<uint8_t>& reply) {
    TlvReader reader(reply, false);
    return reader.IsWellFormed() && reader.Next() && reader.Enter() && reader.Find(0x01);
}

}  // namespace Varnock
