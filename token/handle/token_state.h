// What a token handle keeps behind its lock: the selected token's identity,
// the rights and credentials, the session count, the login exchange, the
// reader watch and the card connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "token/card/card_connection.h"
#include "token/features/login_records.h"
#include "token/handle/reader_watch.h"
#include "token/features/rights.h"
#include "token/handle/state_lock.h"
#include "token/token_id.h"

namespace Varnock {

struct TokenState {
    std::unique_ptr<StateLock> lock = std::make_unique<StateLock>();
    CredentialState credentials;  // rights, both flags, cached PIN and answers
    TokenId selectedId;           // from SELECT; 00-00-00-00-00 after a failed selection
    TokenId storedId;             // data object 5FC501
    uint8_t version = 0;
    uint8_t securityLevel = 1;  // as GetInfo reports a handle that never selected
    int32_t value8C = 0;
    std::string model;  // token terms applied
    int32_t sessionCount = 0;
    // The token whose next first-personalization attempt verifies the other
    // of its two likely PINs (the factory PIN, the new one typed), its first
    // choice having been refused; null for none.
    TokenId otherPinNext;
    std::unique_ptr<LoginKeyBuffer> loginKeys;
    std::unique_ptr<ReaderWatch> readerWatch;
    CardConnection card;
};

}  // namespace Varnock
