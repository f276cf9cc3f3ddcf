// What a token handle keeps to notice readers coming and going: its own
// service context and the reader states of the last re-arming, headed by the
// plug-and-play notification reader.
#pragma once

#include <array>
#include <cstdint>

#include "token/card/pcsc.h"

namespace Varnock {

inline constexpr char kPnpNotificationReader[] = "\\\\?PnP?\\Notification";
inline constexpr int kWatchedReaders = 10;

struct ReaderWatch {
    SCARDCONTEXT context = 0;
    std::array<SCARD_READERSTATE, kWatchedReaders + 1> states{};
    uint32_t entries = 1;
    std::array<char, 512> names{};
    int32_t changeCounter = 1;
};

}  // namespace Varnock
