/*
 * Puts one routing handler in front of two sets of saved handlers for 41 to 43. The soft handlers
 * must be saved before usb_.Serve runs, since both services install under the same commands. The
 * installed handlers hold this, so the router must outlive their use by the server.
 */
#include "testkit/login_router.h"

#include "token/card/tlv.h"

namespace Testkit {

LoginRouter::LoginRouter(VaultTestServer& server) : soft_(server) {
    for (uint8_t command : {0x41, 0x42, 0x43}) softHandlers_[command] = server.HandlerOf(command);
    usb_.Serve(server);
    for (uint8_t command : {0x41, 0x42, 0x43}) {
        usbHandlers_[command] = server.HandlerOf(command);
        server.SetHandler(command, [this](const Request& request) { return Route(request); });
    }
}

LoginRouter::Reply LoginRouter::Route(const Request& request) {
    const auto has = [&](uint32_t tag) { return Varnock::TlvReader(request.content, false).Find(tag); };
    bool soft = false;
    if (request.command == 0x41) {
        if (has(0x06)) return VaultTestServer::KeyShare(request);
        soft = has(0x05);
        std::lock_guard<std::mutex> lock(mutex_);
        softChallenged_[request.connection] = soft;
    } else if (request.command == 0x42) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A connection with no recorded challenge goes to the USB service.
        auto found = softChallenged_.find(request.connection);
        soft = found != softChallenged_.end() && found->second;
    } else {
        soft = has(0x0A);
    }
    return (soft ? softHandlers_ : usbHandlers_).at(request.command)(request);
}

}  // namespace Testkit
