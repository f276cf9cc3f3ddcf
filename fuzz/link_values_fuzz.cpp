// Fuzz target for the values a page puts into session, screen and soft-token
// links. The first byte picks the kind, the rest is the value. What passes
// must be of its form; the screen line must stay one line without control
// bytes, whatever the page wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/links/screen_value.h"
#include "client/links/session_value.h"
#include "client/links/soft_token_value.h"
#include "token/features/piv_objects.h"
#include "vault/session_code.h"
#include "vault/status.h"

namespace {

// Turns each input into one value, hands it to one of three checkers by the first byte modulo 3 (4
// gives 1, the screen), and aborts when a parsed result breaks the rules of its kind. The checkers
// share no state. Refused session and soft-token values need only carry a known error code.
void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSession(const std::string& value) {
    const Varnock::SessionRequest r = Varnock::ParseSessionValue(value);
    Check(r.result == 0 || r.result == Varnock::kErrorInvalidParameter ||
          r.result == Varnock::kErrorGenFailure);
    if (r.result != 0) return;
    // The code must stand unchanged at the start of the value; a parser that trimmed or rewrote it
    // would abort here.
    Check(Varnock::IsSessionCode(r.sessionCode) &&
          value.compare(0, r.sessionCode.size(), r.sessionCode) == 0);
    Check(r.itemId.empty() || r.itemId.size() == Varnock::kItemIdLength);
    if (r.keyOperation != Varnock::kNoKeyRequest) {
        Check(r.keySlot >= 0 && r.keySlot < Varnock::kPivSlots);
        // A request names a key operation or an item, never both.
        Check(r.itemId.empty());
    }
}

void CheckScreen(const std::string& value) {
    const Varnock::ScreenRequest r = Varnock::ParseScreenValue(value);
    const int check = Varnock::CheckScreenRequest(r);
    Check(check == 0 || check == Varnock::kErrorInvalidParameter || check == Varnock::kErrorInvalidName);
    // Built even when the check refused the request, so the line must hold its form for bad values
    // too.
    const std::string line = Varnock::ScreenRequestLine(r);
    Check(!line.empty() && line.back() == '\n');
    // Stops before the final line break, so an earlier one fails as a control byte.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        Check(c >= 0x20 && c != 0x7F);
        // UTF-8 writes U+0080 to U+009F as C2 and then 80 to 9F: C2 85 aborts, C2 A0 passes.
        Check(!(c == 0xC2 && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                static_cast<unsigned char>(line[i + 1]) <= 0x9F));
    }
}

void CheckSoftToken(const std::string& value) {
    const Varnock::SoftTokenRequest r = Varnock::ParseSoftTokenValue(value);
    Check(r.result == 0 || r.result == Varnock::kErrorInvalidParameter);
    if (r.result != 0) return;
    // Identifiers starting with F0 to FF pass; EF aborts.
    Check(r.id.bytes[0] >= 0xF0);
    Check(r.mode == Varnock::kSoftTokenStoreDecides || r.mode == Varnock::kSoftTokenResetRequired ||
          r.mode == Varnock::kSoftTokenCreateRequired);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string value(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            CheckSession(value);
            break;
        case 1:
            CheckScreen(value);
            break;
        default:
            CheckSoftToken(value);
            break;
    }
    return 0;
}
