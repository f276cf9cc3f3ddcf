/*
 * Gives the socket code a monotonic clock, protection from SIGPIPE and one set of error numbers.
 * Failures from errno and from the resolver are both mapped to Winsock values, with 31 or 11003
 * for codes that have no mapping. The last error is kept per thread, so it must be read on the
 * thread that set it.
 */
#include "vault/net/socket_support.h"

#include <netdb.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

namespace Varnock {
namespace {

thread_local int t_last_error = 0;

struct ErrnoRow {
    int error;
    int winsock;
};

// errno -> Winsock error value.
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {EAGAIN, 10035},        {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},     {EMSGSIZE, 10040},      {EPROTONOSUPPORT, 10043},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},    {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},      {ENOTCONN, 10057},      {EPIPE, 10058},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061}, {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},
    {ENOMEM, 8},
};

}  // namespace

// Unaffected by changes to the wall clock. The starting point is arbitrary, so only differences
// and comparisons between values mean anything.
int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Only the default action, which ends the process, is replaced; a handler the application
        // installed stays. With the signal ignored, writing to a closed peer fails with EPIPE
        // instead.
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

int SocketErrorFromErrno(int error) {
    // POSIX lets this differ from EAGAIN, so it is tested apart from the table.
    if (error == EWOULDBLOCK) return kWsaEWouldBlock;
    for (const ErrnoRow& row : kErrnoTable)
        if (row.error == error) return row.winsock;
    // An errno of 0 ends up here too, so the result never reads as success.
    return 31;
}

int SocketErrorFromResolver(int gai_error) {
    switch (gai_error) {
        case 0:
            return 0;
        case EAI_NONAME:
            return 11001;  // WSAHOST_NOT_FOUND
#ifdef EAI_NODATA
        case EAI_NODATA:
            return 11004;  // WSANO_DATA
#endif
        case EAI_AGAIN:
            return 11002;  // WSATRY_AGAIN
        case EAI_FAIL:
            return 11003;  // WSANO_RECOVERY
        case EAI_MEMORY:
            return 8;  // WSA_NOT_ENOUGH_MEMORY
        case EAI_FAMILY:
            return 10047;  // WSAEAFNOSUPPORT
        case EAI_SERVICE:
            return 10109;  // WSATYPE_NOT_FOUND
        case EAI_SYSTEM:
            // The resolver left the cause in errno, so no other call may come between its failure
            // and this one.
            return SocketErrorFromErrno(errno);
        default:
            return 11003;
    }
}

int LastSocketError() {
    return t_last_error;
}
void SetLastSocketError(int value) {
    t_last_error = value;
}

}  // namespace Varnock
