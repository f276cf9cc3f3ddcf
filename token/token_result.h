// Results of the token access layer: 0 success, small positive codes from the
// card's status words or the layer's own checks, -2 no token, -3 busy.
#pragma once

#include <cstdint>

namespace Varnock {

enum TokenResult : int32_t {
    kTokenOk = 0,
    kTokenCardError = 1,           // unlisted status word, short or failed reply
    kTokenNotFound = 2,            // 6A82
    kTokenRightsMissing = 3,       // 6982
    kTokenBlocked = 4,             // 6983
    kTokenWrongData = 5,           // 6A80
    kTokenNotProvisioned = 6,      // 6A88
    kTokenWrongParameters = 7,     // 6A86
    kTokenNoMemory = 8,            // 6A84
    kTokenNotSupported = 9,        // 6D00
    kTokenWrongPin = 10,           // 63xx, tries left in the low four bits
    kTokenWeakPassphrase = 12,
    kTokenProofAccepted = 13,
    kTokenProofRefused = 14,
    kTokenNoChannel = 15,          // no random bytes, or a needed channel missing
    kTokenNotVaultKeyRecord = 17,
    kTokenNoneOfKind = 254,
    kTokenAbsent = -2,             // no token, reader or service failure
    kTokenBusy = -3,               // in use elsewhere, or a session is open
};

}  // namespace Varnock
