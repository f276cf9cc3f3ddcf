#include <tomcrypt.h>

#include "platform/secure_memory.h"
#include "token/features/crypto.h"

namespace Varnock {
namespace {

constexpr int kCurveSize = 48;  // the library's 48-byte curve is NIST P-384
constexpr unsigned long kEntropySize = 32;

// An imported or generated key, freed (its numbers cleared) when it leaves scope.
class EccKey {
public:
    EccKey() = default;
    ~EccKey() {
        if (held_) ecc_free(&key_);
    }
    EccKey(const EccKey&) = delete;
    EccKey& operator=(const EccKey&) = delete;

    bool Import(const uint8_t* data, size_t length) {
        held_ = ecc_import(data, static_cast<unsigned long>(length), &key_) == CRYPT_OK;
        return held_;
    }
    bool Make(prng_state* prng, int prngIndex) {
        held_ = ecc_make_key(prng, prngIndex, kCurveSize, &key_) == CRYPT_OK;
        return held_;
    }
    bool IsPublicOnCurveP384() const { return key_.type == PK_PUBLIC && key_.dp->size == kCurveSize; }
    ecc_key* get() { return &key_; }

private:
    ecc_key key_{};
    bool held_ = false;
};

// A Fortuna generator seeded from the system's random source; its state is
// released and wiped when it leaves scope.
class SeededFortuna {
public:
    SeededFortuna() {
        index_ = find_prng("fortuna");
        if (index_ < 0 || fortuna_start(&state_) != CRYPT_OK) return;
        started_ = true;
        unsigned char entropy[kEntropySize];
        Platform::WipeOnExit<unsigned char[kEntropySize]> wipe(entropy);
        ready_ = rng_get_bytes(entropy, kEntropySize, nullptr) == kEntropySize &&
                 fortuna_add_entropy(entropy, kEntropySize, &state_) == CRYPT_OK &&
                 fortuna_ready(&state_) == CRYPT_OK;
    }
    ~SeededFortuna() {
        if (started_) fortuna_done(&state_);
        Platform::Wipe(&state_, sizeof(state_));
    }
    SeededFortuna(const SeededFortuna&) = delete;
    SeededFortuna& operator=(const SeededFortuna&) = delete;

    bool ready() const { return ready_; }
    prng_state* state() { return &state_; }
    int index() const { return index_; }

private:
    prng_state state_{};
    int index_ = -1;
    bool started_ = false;
    bool ready_ = false;
};

}  // namespace

int EcdhAgree(const uint8_t* peerPublic, size_t peerLength, uint8_t* ownPublic, size_t* ownLength,
              uint8_t secret[kEcdhSecretSize]) {
    if (!RegisterCryptoLibrary() || peerPublic == nullptr || peerLength == 0 || ownPublic == nullptr ||
        ownLength == nullptr || secret == nullptr)
        return -1;

    // Only a public key on the 48-byte curve; a private-key export or another
    // curve size is not the form the peer sends.
    EccKey peer;
    if (!peer.Import(peerPublic, peerLength) || !peer.IsPublicOnCurveP384()) return -1;

    SeededFortuna prng;
    if (!prng.ready()) return -1;
    EccKey own;
    if (!own.Make(prng.state(), prng.index())) return -1;

    unsigned long secretLength = kEcdhSecretSize;
    if (ecc_shared_secret(own.get(), peer.get(), secret, &secretLength) != CRYPT_OK ||
        secretLength != kEcdhSecretSize) {
        Platform::Wipe(secret, kEcdhSecretSize);
        return -1;
    }

    unsigned long exported = static_cast<unsigned long>(*ownLength);
    if (ecc_export(ownPublic, &exported, PK_PUBLIC, own.get()) != CRYPT_OK) {
        Platform::Wipe(secret, kEcdhSecretSize);
        return -1;
    }
    *ownLength = exported;
    return 0;
}

}  // namespace Varnock
