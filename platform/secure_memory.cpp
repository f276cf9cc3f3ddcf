#include "platform/secure_memory.h"

#include <sys/mman.h>

#include <openssl/crypto.h>

namespace Platform {

void Wipe(void* data, size_t n) {
    if (data != nullptr && n != 0) OPENSSL_cleanse(data, n);
}

bool LockMemory(const void* data, size_t n) {
    if (data == nullptr || n == 0) return true;
    return mlock(data, n) == 0;
}

void UnlockMemory(const void* data, size_t n) {
    if (data != nullptr && n != 0) munlock(data, n);
}

}  // namespace Platform
