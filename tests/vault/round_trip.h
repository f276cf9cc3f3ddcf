// Sends a text over a connection and reads back as many bytes (from an echo server).
#pragma once

#include <string>

#include "vault/net_connection.h"

namespace Varnock {

inline std::string RoundTrip(NetConnection& c, const std::string& text) {
    if (c.SendAll(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr) != 0)
        return "send failed";
    std::string back(text.size(), '\0');
    if (c.ReceiveExact(reinterpret_cast<uint8_t*>(back.data()), back.size(), 2000, nullptr) != 0)
        return "receive failed";
    return back;
}

}  // namespace Varnock
