/*
 * Keeps one process-wide hook in an atomic pointer, so setting and reading it need no lock.
 */
#include "token/master/remote_transport.h"

#include <atomic>

namespace Varnock {

namespace {

std::atomic<CardTransportHook> remoteHook{nullptr};

}  // namespace

void SetRemoteApduHook(CardTransportHook hook) {
    remoteHook = hook;
}

CardTransportHook RemoteApduHook() {
    return remoteHook.load();
}

}  // namespace Varnock
