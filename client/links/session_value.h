// The value of a session link: a 12-character session code, "02" and ten
// hexadecimal digits, then nothing, an item identifier ("&id=" and 10 characters) or a remote key
// request ("&rsa_gen=", "&rsa_import=" or "&rsa_renew=" and a slot number
// counted from 1, 1 to 24). Pure, so that a table tests it.
#pragma once

#include <string>

#include "vault/session_code.h"

namespace Varnock {

inline constexpr size_t kItemIdLength = 10;

enum RemoteKeyOperation : int { kNoKeyRequest = -1, kKeyGenerate = 0, kKeyImport = 1, kKeyRenew = 2 };

struct SessionRequest {
    int result = 0;  // 0, 87 for a malformed value, 31 for a slot the token lacks
    std::string sessionCode;
    std::string itemId;
    int keyOperation = kNoKeyRequest;
    int keySlot = -1;  // the slot index: the link's number minus 1
};

SessionRequest ParseSessionValue(const std::string& value);

}  // namespace Varnock
