// Readers as the smart-card service shows them, for the tests over a real
// (private) pcscd.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "token/card/pcsc.h"

namespace PcscReaders {

inline constexpr int kPolls = 100;  // with a pause of 100 ms: ten seconds
inline constexpr auto kPause = std::chrono::milliseconds(100);

// The reader's state as the service sees it, waiting until it has `state`.
inline bool WaitForReaderState(const std::string& reader, DWORD state) {
    const Varnock::PcscApi& api = Varnock::SystemPcsc();
    SCARDCONTEXT context = 0;
    if (api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
    SCARD_READERSTATE watch{};
    watch.szReader = reader.c_str();
    watch.dwCurrentState = SCARD_STATE_UNAWARE;
    bool reached = false;
    for (int i = 0; i < kPolls && !reached; ++i) {
        LONG rv = api.GetStatusChange(context, 100, &watch, 1);
        if (rv == SCARD_S_SUCCESS) watch.dwCurrentState = watch.dwEventState & ~SCARD_STATE_CHANGED;
        reached = (watch.dwCurrentState & state) != 0;
    }
    api.ReleaseContext(context);
    return reached;
}

// The readers the service lists, in its order; waits until there are some.
inline std::vector<std::string> Readers() {
    const Varnock::PcscApi& api = Varnock::SystemPcsc();
    SCARDCONTEXT context = 0;
    std::string names;
    std::vector<std::string> readers;
    if (api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return readers;
    for (int i = 0; i < kPolls && names.empty(); ++i) {
        DWORD length = 0;
        if (api.ListReaders(context, nullptr, nullptr, &length) == SCARD_S_SUCCESS && length > 1) {
            names.assign(length, '\0');
            if (api.ListReaders(context, nullptr, names.data(), &length) != SCARD_S_SUCCESS) names.clear();
        } else {
            std::this_thread::sleep_for(kPause);
        }
    }
    api.ReleaseContext(context);
    for (size_t at = 0; at < names.size() && names[at] != '\0'; at = names.find('\0', at) + 1)
        readers.emplace_back(names.c_str() + at);
    return readers;
}

inline std::string FirstReader() {
    const std::vector<std::string> readers = Readers();
    return readers.empty() ? "" : readers.front();
}

}  // namespace PcscReaders
