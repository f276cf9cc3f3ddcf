// The status queries of the account web service: a soft token's
// (query-soft-token.php) and a USB token's (query-usb-token.php). Each
// returns the reply map; a failed post is stored as "err" with its code, a
// reply without "Status" as "err" = 87. A `cancel` poll ends a query at once
// (PostAccountForm).
#pragma once

#include <string>
#include <string_view>

#include "account/service/account_form.h"
#include "token/token_id.h"
#include "vault/callbacks.h"
#include "vault/soft_token/soft_token_store.h"

// The request of query-soft-token.php: "EncData" when not empty,
// "softtoken", "v" = "2", "ResetPIN" = "1" while a reset is pending.
FormMap SoftTokenQueryRequest(const std::string& token_hex, std::string_view enc_data, bool reset_pending);
// The request of query-usb-token.php: "EncData", "email" and "PINHint" when
// not empty, "usbtoken" always.
FormMap UsbTokenQueryRequest(const std::string& token_hex, std::string_view enc_data,
                             const std::string& email, const std::string& pin_hint);

FormMap QuerySoftToken(const std::string& token_hex, std::string_view enc_data, bool reset_pending,
                       const Varnock::CancelPoll* cancel = nullptr);
// For a soft token found on disk: no EncData, no reset.
FormMap QuerySoftTokenStatus(const Varnock::SoftTokenListEntry& entry, const Varnock::CancelPoll* cancel = nullptr);

FormMap QueryUsbToken(const std::string& token_hex, std::string_view enc_data, const std::string& email,
                      const std::string& pin_hint, const Varnock::CancelPoll* cancel = nullptr);
FormMap QueryUsbTokenStatus(const Varnock::TokenId& id, const Varnock::CancelPoll* cancel = nullptr);
