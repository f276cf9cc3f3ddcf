// Fuzz target for the vnv:// link parser: a web page can send any link. What
// comes out must be safe to hand to a connection and a vault path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vault/net/host_check.h"
#include "vault/vault_link.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool HasControlByte(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Varnock::VaultLink link =
        Varnock::ParseVaultLink(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(link.kind >= Varnock::kVaultLinkNone && link.kind <= Varnock::kVaultLinkScreen);
    if (link.host.empty()) {
        // Refused or not a vault link: nothing at all is filled in.
        Check(link.kind == Varnock::kVaultLinkNone && link.port == 0 && link.segment.empty() &&
              link.rest.empty() && link.value.empty() && !link.hardware_session && !link.soft_session);
        return 0;
    }
    Check(Varnock::IsValidHostName(link.host) && Varnock::IsValidPort(link.port));
    Check(link.segment.find('/') == std::string::npos && !HasControlByte(link.segment));
    Check(link.rest.empty() || (link.rest[0] == '/' && link.rest != "/"));
    Check(!HasControlByte(link.rest) && link.rest.find("/../") == std::string::npos);
    Check(!(link.hardware_session && link.soft_session));
    return 0;
}
