// The soft token and pass phrase of the last soft-token login, kept
// encrypted in memory so the client can log in again without asking (after
// a reconnect, or for a link while no USB token is present). The key only
// keeps them unreadable in memory: a random one per process.
#include <sys/random.h>

#include <cerrno>
#include <mutex>

#include "platform/secure_memory.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kIdTextLength = 14;

struct CacheKey {
    uint8_t key[kAesContextKeySize];
    uint8_t counter[kAesCounterSize];
    bool ready = false;
};

const CacheKey& ProcessCacheKey() {
    static CacheKey cache;
    static std::once_flag once;
    std::call_once(once, [] {
        Platform::LockMemory(&cache, sizeof(cache));
        uint8_t* out = cache.key;
        size_t need = sizeof(cache.key) + sizeof(cache.counter);
        size_t done = 0;
        while (done < need) {
            const ssize_t n = getrandom(out + done, need - done, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
        cache.ready = true;
    });
    return cache;
}

// Counter mode from the start of the key stream: the same call encrypts and decrypts.
bool CryptInPlace(uint8_t* data, size_t size) {
    const CacheKey& cache = ProcessCacheKey();
    AesCtrContext context;
    return cache.ready && context.SetKey(cache.key, cache.counter) && context.Crypt(data, data, size);
}

}  // namespace

int VaultClient::StoreCachedCredentials(const TokenId& id, std::string_view pass_phrase) {
    Platform::SecureBytes& cached = session_->cached_credentials;
    Platform::WipeSecret(cached);
    const std::string text = FormatTokenId(id);
    cached.insert(cached.end(), text.begin(), text.end());
    cached.insert(cached.end(), pass_phrase.begin(), pass_phrase.end());
    if (!CryptInPlace(cached.data(), cached.size())) {
        Platform::WipeSecret(cached);
        return kErrorGenFailure;
    }
    return 0;
}

int VaultClient::FetchCachedCredentials(TokenId& id, Platform::SecureBytes& pass_phrase) {
    const Platform::SecureBytes& cached = session_->cached_credentials;
    if (cached.size() < kIdTextLength) return kErrorFileNotFound;
    Platform::SecureBytes copy(cached.begin(), cached.end());
    if (!CryptInPlace(copy.data(), copy.size())) return kErrorGenFailure;
    id = ParseTokenId(std::string_view(reinterpret_cast<const char*>(copy.data()), kIdTextLength));
    pass_phrase.assign(copy.begin() + kIdTextLength, copy.end());
    return 0;
}

int VaultClient::LoginWithCachedCredentials() {
    StateLockGuard guard(SessionLock());
    return LoginWithCachedCredentialsUnlocked();
}

int VaultClient::LoginWithCachedCredentialsUnlocked() {
    TokenId id;
    Platform::SecureBytes pass_phrase;
    if (FetchCachedCredentials(id, pass_phrase) != 0) return kErrorFileNotFound;
    return LoginWithSoftTokenUnlocked(
        id, std::string_view(reinterpret_cast<const char*>(pass_phrase.data()), pass_phrase.size()), {});
}

}  // namespace Varnock
