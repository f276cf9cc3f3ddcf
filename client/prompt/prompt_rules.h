// The PIN prompt's decisions and texts, apart from its window and its worker.
#pragma once

#include <cstdint>
#include <string>

#include "token/features/rights.h"
#include "token/token_id.h"

namespace Varnock {

// The filter lets the token's kind code through: the same code, any kind,
// or a Master or GrandMaster for filter 1.
bool KindPassesFilter(int kind, int filter);

// False when the rights name a verification this software cannot do: a bit
// other than 1, 4, 8 and 0x10, or offline use while the token's management
// number 8F is greater than 0.
bool VerificationSupported(uint8_t wantedRights, int32_t managementNumber);

// The request to connect a token (token terms applied).
std::wstring ConnectTokenText(bool expectedToken, int kindFilter);

// The outcome of a failed PIN or answer check: 4 when either is blocked, else
// 10 when either was wrong, else the PIN's result if not 0, else the
// answer's.
int CombinedVerifyResult(int pinResult, int answerResult);

// The message of a failed PIN or answer check; empty for 0.
std::wstring PinFailureText(int code, int triesLeft, const std::wstring& word);

// The approval failure message of the OK handler for a server result.
std::wstring ApprovalFailureText(int lastServerResult);

}  // namespace Varnock
