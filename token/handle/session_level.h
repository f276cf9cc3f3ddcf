// One session level for the length of a handle operation: opened or joined
// with the rights the operation needs, closed at the end of the scope when
// this level raised the count (also on every early way out).
#pragma once

#include <cstdint>

#include "token/handle/token_handle.h"
#include "token/token_result.h"

namespace Varnock {

class SessionLevel {
public:
    SessionLevel(Token& token, uint8_t rights) : token_(token) {
        const int32_t before = token_.SessionCount();
        result_ = token_.OpenSession(rights);
        raised_ = token_.SessionCount() > before;
    }
    ~SessionLevel() { Close(); }
    SessionLevel(const SessionLevel&) = delete;
    SessionLevel& operator=(const SessionLevel&) = delete;

    void Close() {
        if (raised_) token_.CloseSession();
        raised_ = false;
    }
    int Result() const { return result_; }
    // The operations that change a token go on with rights missing (3) or a
    // refused cached credential (10) and let the token refuse what it must.
    bool GoesOn(bool rightsMayBeMissing) const {
        return result_ == kTokenOk ||
               (rightsMayBeMissing && (result_ == kTokenRightsMissing || result_ == kTokenWrongPin));
    }

private:
    Token& token_;
    int result_ = kTokenAbsent;
    bool raised_ = false;
};

}  // namespace Varnock
