#include "file_size_limit.h"

#include <csignal>

namespace Varnock {

int WithFileSizeLimit(rlim_t bytes, const std::function<int()>& step) {
    // Past the limit a write fails with EFBIG instead of ending the process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int result = step();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, previous);
    return result;
}

}  // namespace Varnock
