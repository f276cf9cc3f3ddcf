/*
 * Turns a token record into one status line; the first test that matches wins, so a GrandMaster's
 * registration flag is never consulted.
 */
#include "client/master/registration_status.h"

#include "token/text.h"
#include "token/token_id.h"

namespace Varnock {

std::wstring RegistrationStatusText(const TokenInfo& info) {
    if (!info.valid) return L"None";
    if (info.kind == kTokenKindGrandMaster) return L"Not registered";
    if (!info.registered) return L"Not yet registered";
    return L"Currently registered (" + Utf8ToWide(info.registrarName) + L")";
}

}  // namespace Varnock
