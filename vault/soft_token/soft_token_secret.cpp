// A new soft-token secret, agreed with the vault server's public key.
#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "token/features/crypto.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {

// Runs an ECDH agreement against the configured server key, hashes the shared value into `secret`,
// and fills `request_blob` with the encrypted counter block followed by this side's public key,
// from which the server can derive the same secret.
bool MakeSoftTokenSecret(uint8_t secret[kSoftTokenSecretSize], uint32_t counter,
                         std::vector<uint8_t>& request_blob) {
    Platform::SecureBytes server_key;
    if (Platform::DeploymentSettings::Get().GetBytes("vault", "soft_token_server_key", server_key) !=
        Platform::kSettingOk)
        return false;

    uint8_t own_public[kEcdhPublicKeyMaxSize];
    size_t own_length = sizeof(own_public);
    uint8_t shared[kEcdhSecretSize];
    // Set up before the agreement so that `shared` is wiped on every return below.
    Platform::WipeOnExit<uint8_t[kEcdhSecretSize]> wipe(shared);
    if (EcdhAgree(server_key.data(), server_key.size(), own_public, &own_length, shared) != 0) return false;
    if (Sha256(shared, sizeof(shared), secret) != 0) return false;

    // The counter, little endian, in one block encrypted with the secret.
    request_blob.assign(kSoftTokenBlockSize, 0);
    // Counter 0x01020304 becomes 04 03 02 01; the block's other bytes stay zero.
    for (int i = 0; i < 4; ++i) request_blob[i] = static_cast<uint8_t>(counter >> (8 * i));
    if (AesEcbCrypt(true, secret, request_blob.data(), request_blob.data(), kSoftTokenBlockSize) != 0) {
        // The hash has already filled the caller's buffer, so a failure here must clear it.
        Platform::Wipe(secret, kSoftTokenSecretSize);
        request_blob.clear();
        return false;
    }
    request_blob.insert(request_blob.end(), own_public, own_public + own_length);
    return true;
}

}  // namespace Varnock
