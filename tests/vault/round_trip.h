// Shared waits, and a text sent over a connection and read back from an echo server.
#pragma once

#include <string>

#include "vault/net/net_connection.h"

namespace Varnock {

// The wait given to steps that succeed (connects, replies): generous, so that
// a loaded machine does not fail them; the waits of failure cases stay short.
inline constexpr int kConnectMs = 30000;

inline std::string RoundTrip(NetConnection& c, const std::string& text) {
    if (c.SendAll(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr) != 0)
        return "send failed";
    std::string back(text.size(), '\0');
    if (c.ReceiveExact(reinterpret_cast<uint8_t*>(back.data()), back.size(), kConnectMs, nullptr) != 0)
        return "receive failed";
    return back;
}

}  // namespace Varnock
