// What every socket user of the vault client shares: the monotonic clock,
// SIGPIPE kept from ending the process, and errno turned into the system's
// Windows-style socket error values (kept per thread, never returned as a
// status).
#pragma once

#include <cstdint>

namespace Varnock {

// Milliseconds of CLOCK_MONOTONIC.
int64_t MonotonicMs();

// Sets SIGPIPE to "ignore" once per process, unless the program already
// installed a handler of its own. Sends also use MSG_NOSIGNAL.
void IgnoreSigpipe();

// The Winsock value for an errno value (WSAECONNREFUSED for ECONNREFUSED ...);
// 31 for one without an equivalent.
int SocketErrorFromErrno(int error);
// The Winsock value for a getaddrinfo result (WSAHOST_NOT_FOUND ...).
int SocketErrorFromResolver(int gai_error);

// The last socket error of this thread, as a Winsock value (diagnostics only).
int LastSocketError();
void SetLastSocketError(int value);

constexpr int kWsaEWouldBlock = 10035;

}  // namespace Varnock
