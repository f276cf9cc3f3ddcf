// Fuzz target for the plain names of an encrypted vault: a stored path from
// the server is decrypted component by component. The first byte picks the
// test: a stored path as the server sends it, or a name that must come back
// unchanged from its own encryption.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/vault_key_settings_fixture.h"
#include "vault/status.h"
#include "vault/items/vault_names.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint8_t kKey[32] = {0x5A, 0x01, 0x02, 0x03};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string plain;
    if (data[0] % 2 == 0) {
        const int rc = Varnock::DecryptVaultPath(text, kKey, TestVaultKeySettings(), plain);
        Check(rc == 0 || rc == Varnock::kErrorAccessDenied);
        return 0;
    }
    // A name without separators or zero bytes, of a length a component holds.
    if (text.empty() || text.size() > 190 || text.find_first_of(std::string("\\\0*", 3)) != std::string::npos)
        return 0;
    const std::string stored = Varnock::EncryptVaultName(text, kKey, TestVaultKeySettings());
    Check(Varnock::DecryptVaultPath(stored, kKey, TestVaultKeySettings(), plain) == 0);
    Check(plain == text);
    return 0;
}
