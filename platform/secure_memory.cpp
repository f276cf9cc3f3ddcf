#include "platform/secure_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <openssl/crypto.h>

namespace Platform {

void Wipe(void* data, size_t n) {
    if (data != nullptr && n != 0) OPENSSL_cleanse(data, n);
}

bool LockMemory(const void* data, size_t n) {
    if (data == nullptr || n == 0) return true;
    // Out of core dumps as well. The pages stay excluded after the block is
    // freed: another secret may share them, and a page too many left out of
    // a dump costs nothing.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + n + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTDUMP);
    return mlock(data, n) == 0;
}

void UnlockMemory(const void* data, size_t n) {
    if (data != nullptr && n != 0) munlock(data, n);
}

}  // namespace Platform
