/*
 * Feeds session link values to ParseSessionValue and checks the request it returns. A value is a
 * code of twelve hexadecimal characters beginning with 02, alone or followed by one item id or one
 * key request. A value of the wrong form gives kErrorInvalidParameter and no key request, while a
 * known key request with an unusable number gives kErrorGenFailure and keeps its operation.
 */
#include "client/links/session_value.h"

#include <gtest/gtest.h>

#include <climits>

#include "vault/status.h"

namespace Varnock {
namespace {

TEST(SessionValue, HexadecimalCodesOfEitherCase) {
    for (const char* value : {"02abcdef0189", "02ABCDEF0189", "029aF0000000"}) {
        const SessionRequest r = ParseSessionValue(value);
        EXPECT_EQ(r.result, 0) << value;
        // The code comes back exactly as written, with no change of case.
        EXPECT_EQ(r.sessionCode, value);
    }
}

TEST(SessionValue, CodeThenItemOrKeyRequest) {
    const std::string code = "020000000042";
    struct Case {
        const char* name;
        // A std::string, so that rows can append to code. The row with the control byte joins
        // '\x1b' separately because a hexadecimal escape would otherwise swallow the digits 0042
        // after it.
        std::string value;
        int result;
        const char* item;
        int operation;
        // Zero-based, one less than the number in the link: 3 gives 2, and 1 to 24 are the valid
        // numbers. Refused numbers are still converted, so 25 gives 24, a missing number gives -1,
        // and 99999999999 is first capped at INT_MAX.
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
        {"renewal without a number", code + "&rsa_renew=", kErrorGenFailure, "", kKeyRenew, -1},
        {"slot 0", code + "&rsa_gen=0", kErrorGenFailure, "", kKeyGenerate, -1},
        {"slot 25", code + "&rsa_import=25", kErrorGenFailure, "", kKeyImport, 24},
        {"slot past an int", code + "&rsa_gen=99999999999", kErrorGenFailure, "", kKeyGenerate, INT_MAX - 1},
        {"slot 1", code + "&rsa_gen=1", 0, "", kKeyGenerate, 0},
        {"code with a letter past f", "02000000004g", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"code with a space", "0200000 0042", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"code with a sign", "02-000000042", kErrorInvalidParameter, "", kNoKeyRequest, -1},
        {"code with a control byte", std::string("0200000") + '\x1b' + "0042", kErrorInvalidParameter, "",
         kNoKeyRequest, -1},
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
        // The code is compared only for accepted values; refused rows promise nothing about it.
        if (c.result == 0) {
            EXPECT_EQ(r.sessionCode, code) << c.name;
        }
    }
}

}  // namespace
}  // namespace Varnock
