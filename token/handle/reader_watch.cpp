// Noticing readers (tokens) that arrive or leave, through the service's
// plug-and-play notification reader.
#include "token/handle/reader_watch.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {
namespace {

// Entry 0 the notification reader, then the readers listed now, each as yet
// unknown, so that the next wait reports only what changes after it.
void Rearm(const PcscApi& api, ReaderWatch& watch) {
    watch.states = {};
    watch.names = {};
    watch.states[0].szReader = kPnpNotificationReader;
    watch.entries = 1;
    DWORD length = static_cast<DWORD>(watch.names.size());
    if (api.ListReaders(watch.context, nullptr, watch.names.data(), &length) == SCARD_S_SUCCESS) {
        watch.names.back() = '\0';
        for (const char* name = watch.names.data(); *name != '\0' && watch.entries <= kWatchedReaders;
             name += std::strlen(name) + 1) {
            watch.states[watch.entries].szReader = name;
            watch.states[watch.entries].dwCurrentState = SCARD_STATE_UNAWARE;
            ++watch.entries;
        }
    }
    if (api.GetStatusChange(watch.context, 0, watch.states.data(), watch.entries) == SCARD_S_SUCCESS) {
        for (uint32_t i = 0; i < watch.entries; ++i)
            watch.states[i].dwCurrentState = watch.states[i].dwEventState;
    }
}

}  // namespace

bool Token::WaitForReaderChange(int32_t* counter, uint32_t timeoutMs) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    const PcscApi& api = s.card.Api();
    if (!s.readerWatch) s.readerWatch = std::make_unique<ReaderWatch>();
    ReaderWatch& watch = *s.readerWatch;
    int32_t unused = watch.changeCounter;
    int32_t& theirs = counter != nullptr ? *counter : unused;
    const bool changed = theirs != watch.changeCounter;
    theirs = watch.changeCounter;

    if (watch.context == 0 &&
        api.EstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &watch.context) != SCARD_S_SUCCESS) {
        watch.context = 0;
        // The service is away: wait a little instead of returning at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(timeoutMs, 1000)));
        return changed;
    }
    watch.states[0].szReader = kPnpNotificationReader;
    const LONG result = api.GetStatusChange(watch.context, timeoutMs, watch.states.data(), watch.entries);
    if (result == SCARD_E_TIMEOUT) return changed;
    if (result != SCARD_S_SUCCESS) {
        api.ReleaseContext(watch.context);
        watch.context = 0;
        theirs = ++watch.changeCounter;
        return true;
    }
    const bool readersChanged = (watch.states[0].dwEventState & SCARD_STATE_CHANGED) != 0;
    Rearm(api, watch);
    if (!readersChanged) return false;
    theirs = ++watch.changeCounter;
    return true;
}

}  // namespace Varnock
