/*
 * Turns stored vault paths into readable ones and back, one component at a time.
 * VaultClient::DecryptVaultName decides from the session's access mode whether names are encrypted
 * at all, then hands the session key to DecryptVaultPath, which splits at backslashes and decrypts
 * each part with AES in counter mode. EncryptVaultName builds the same layout for a single name: a
 * marker byte, then the text, in Base64url. LoadVaultKey must have succeeded before encrypted
 * names can be read.
 */
#include "vault/items/vault_names.h"

#include <array>
#include <cstring>

#include "vault/net/aes_context.h"
#include "vault/base64url.h"
#include "vault/status.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kMaxComponent = 264;

// Byte 1 of the counter depends on the data length, so both directions must count the same bytes:
// the marker and the text, after Base64url decoding. The caller ensures that name_counter has the
// full counter size.
void NameCounter(const VaultKeySettings& settings, size_t length, uint8_t counter[kAesCounterSize]) {
    std::memcpy(counter, settings.name_counter.data(), kAesCounterSize);
    counter[1] = static_cast<uint8_t>(length - settings.name_offset);
}

// 0 with the component's name appended, 5 when it does not decrypt to a name.
int DecryptComponent(AesCtrContext& ctr, const uint8_t key[32], const VaultKeySettings& settings,
                     const std::string& component, std::string& plain) {
    // An empty component adds nothing and is no error, so a leading or doubled backslash survives
    // in the plain path.
    if (component.empty() || component.size() > kMaxComponent) return 0;
    std::array<uint8_t, kMaxComponent> buffer{};
    Platform::WipeOnExit wipe(buffer);
    size_t n = Base64UrlDecode(buffer.data(), buffer.size(), component, component.size());
    uint8_t counter[kAesCounterSize];
    NameCounter(settings, n, counter);
    if (n == 0 || !ctr.SetKey(key, counter) || !ctr.Crypt(buffer.data(), buffer.data(), n))
        return kErrorAccessDenied;
    // Counter mode gives some output for any key, so the marker byte is what reveals a wrong key
    // or data that is not a name.
    if (buffer[0] != settings.name_marker) return kErrorAccessDenied;
    // The name ends at the first zero byte or at the end of the data. For marker, 'a', 'b', 0, x
    // the loop stops at 3 and two characters are appended.
    size_t end = 1;
    while (end < n && buffer[end] != 0) ++end;
    plain.append(reinterpret_cast<const char*>(buffer.data()) + 1, end - 1);
    return 0;
}

}  // namespace

int DecryptVaultPath(const std::string& stored, const uint8_t key[32], const VaultKeySettings& settings,
                     std::string& plain) {
    plain.clear();
    if (stored.empty()) return 0;
    if (stored == "\\") {
        plain = "\\";
        return 0;
    }
    if (settings.name_counter.size() != kAesCounterSize) return kErrorAccessDenied;
    AesCtrContext ctr;
    size_t start = 0;
    while (true) {
        size_t end = stored.find('\\', start);
        const bool last = end == std::string::npos;
        const std::string component = stored.substr(start, last ? std::string::npos : end - start);
        // Only a final "*" is a wildcard kept as it is; anywhere else it is decrypted like other
        // text. For "A\B" the first pass takes "A" and sets start to 2, and the second takes "B"
        // as the last.
        if (last && component == "*") {
            plain += "*";
        } else if (int rc = DecryptComponent(ctr, key, settings, component, plain); rc != 0) {
            return rc;
        }
        if (last) return 0;
        plain += "\\";
        start = end + 1;
    }
}

// Returns an empty string when the cipher fails.
std::string EncryptVaultName(const std::string& name, const uint8_t key[32],
                             const VaultKeySettings& settings) {
    std::vector<uint8_t> bytes{settings.name_marker};
    bytes.insert(bytes.end(), name.begin(), name.end());
    uint8_t counter[kAesCounterSize];
    NameCounter(settings, bytes.size(), counter);
    AesCtrContext ctr;
    if (!ctr.SetKey(key, counter) || !ctr.Crypt(bytes.data(), bytes.data(), bytes.size())) return {};
    return Base64UrlEncode(bytes.data(), bytes.size());
}

int VaultClient::DecryptVaultName(std::string& name, const std::string& stored_path) {
    name.clear();
    if (stored_path.empty()) return 0;
    if (stored_path == "\\") {
        name = stored_path;
        return 0;
    }
    // The root and the empty path were answered above, so they need neither a mode nor a key.
    const int32_t mode = GetSessionInfo().vault_access_mode;
    if (mode == 0 || mode == 2) {
        name = stored_path;
        return 0;
    }
    if (session_->vault_key_id == 0) return kErrorAccessDenied;
    VaultKeySettings settings;
    if (ReadVaultKeySettings(settings) != 0) return kErrorGenFailure;
    return DecryptVaultPath(stored_path, session_->vault_key.data(), settings, name);
}

}  // namespace Varnock
