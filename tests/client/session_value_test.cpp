#include "client/session_value.h"

#include <gtest/gtest.h>

#include "vault/status.h"

namespace Varnock {
namespace {

TEST(SessionValue, CodeThenItemOrKeyRequest) {
    const std::string code = "020000000042";
    struct Case {
        const char* name;
        std::string value;
        int result;
        const char* item;
        int operation;
        int slot;
    } cases[] = {
        {"code alone", code, 0, "", kNoKeyRequest, -1},
        {"11 characters", "02000000004", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"code of a wrong kind", "010000000042", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"empty", "", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"item of 10", code + "&id=1000000002", 0, "1000000002", kNoKeyRequest, -1},
        {"item of 9", code + "&id=100000000", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"item of 11", code + "&id=10000000020", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"key generation in slot 3", code + "&rsa_gen=3", 0, "", kKeyGenerate, 2},
        {"key import", code + "&rsa_import=24", 0, "", kKeyImport, 23},
        {"renewal without a number", code + "&rsa_renew=", 0, "", kKeyRenew, -1},
        {"unknown rsa key", code + "&rsa_make=3", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"keys compare with case", code + "&RSA_gen=3", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"anything else", code + "x", kErrorInvalidParameter, "", kNoKeyRequest, -1},
    };
    for (const Case& c : cases) {
        const SessionRequest r = ParseSessionValue(c.value);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.itemId, c.item) << c.name;
        EXPECT_EQ(r.keyOperation, c.operation) << c.name;
        EXPECT_EQ(r.keySlot, c.slot) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(r.sessionCode, code) << c.name;
        }
    }
}

}  // namespace
}  // namespace Varnock
