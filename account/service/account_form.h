// The data of the account web service's form requests: the ordered form map,
// the request body written from it and the reply read back into it, the
// service's address, and the two formatters every request uses. Pure
// functions; the exchange itself is in account/service/form_client.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/secure_memory.h"
#include "token/token_id.h"

// Keys ascend bytewise, so capitalised keys come first in a body. Values may
// be answers, codes and the service's opaque EncData and Trigger: they are
// wiped when the map lets go of them.
using FormMap = std::map<std::string, Platform::SecureString>;

// Largest reply read; the chunk that reaches it is kept and the rest dropped.
inline constexpr size_t kMaxFormReply = 1048576;
// Failure code of a reply that lacks what its step needs.
inline constexpr uint32_t kReplyMissingField = 87;

// "key=value" pairs in key order, each side through UrlFormEncode, joined by "&".
Platform::SecureString BuildFormBody(const FormMap& form);

// Empties `form` and fills it from a reply of "key=value" pairs joined by
// "&": a key runs from the start of a pair to the next "=" (it may hold "&"
// or be empty), its value to the next "&"; both are decoded and a later key
// replaces an earlier one. A reply with no pair becomes the one entry
// "Error" holding the decoded reply; an empty reply leaves the map empty.
void ParseFormReply(std::string_view reply, FormMap& form);

// Where the service runs: "scheme://host[:port]", scheme "https" or "http";
// a bare host means https on 443.
struct ServiceAddress {
    std::string scheme;
    std::string host;
    int port = 0;
};
// False for an empty text, another scheme, a path or query, a bad host or a
// port outside 1-65535.
bool ParseServiceAddress(std::string_view text, ServiceAddress& out);

// Decimal text ("%u"); also the form of "PINHint".
std::string FormatErrorCode(uint32_t code);
// Ten upper-case hexadecimal digits without separators: every "softtoken"
// and "usbtoken" value.
std::string FormatTokenIdHex(const Varnock::TokenId& id);
