#include "token/handle/credential_cache.h"

#include <openssl/rand.h>

#include <array>
#include <mutex>

#include "token/features/crypto.h"

namespace Varnock {
namespace {

// The cache key: nothing stored depends on it, so it is new in every process
// and never leaves locked memory. Empty when the random source failed.
const Platform::SecureBytes& CacheKey() {
    static Platform::SecureBytes key;
    static std::once_flag once;
    std::call_once(once, [] {
        key.resize(kAesKeySize);
        if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) key.clear();
    });
    return key;
}

}  // namespace

// Layout of a protected item: its 16-byte counter block, then the text's
// bytes in AES-256 counter mode under the cache key.
bool ProtectCredential(int direction, std::string& text, Platform::SecureBytes& bytes) {
    const Platform::SecureBytes& key = CacheKey();
    if (direction == kCredentialProtect) {
        Platform::WipeSecretOnExit wipe(text);
        bytes.clear();
        if (text.empty()) return true;
        if (key.empty()) return false;
        bytes.resize(kAesBlockSize + text.size());
        if (RAND_bytes(bytes.data(), static_cast<int>(kAesBlockSize)) != 1 ||
            AesCtrCrypt(true, key.data(), bytes.data(), reinterpret_cast<const uint8_t*>(text.data()),
                        bytes.data() + kAesBlockSize, text.size()) != 0) {
            bytes.clear();
            return false;
        }
        return true;
    }
    Platform::WipeSecret(text);
    if (bytes.empty()) return true;
    if (key.empty() || bytes.size() <= kAesBlockSize) return false;
    text.resize(bytes.size() - kAesBlockSize);
    if (AesCtrCrypt(false, key.data(), bytes.data(), bytes.data() + kAesBlockSize,
                    reinterpret_cast<uint8_t*>(text.data()), text.size()) != 0) {
        Platform::WipeSecret(text);
        return false;
    }
    return true;
}

}  // namespace Varnock
