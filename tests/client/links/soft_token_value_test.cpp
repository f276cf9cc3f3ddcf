/*
 * Passes soft-token link values to ParseSoftTokenValue and checks the result code, then the
 * identifier, counter and mode of accepted ones. The accepted form is strict: ten hexadecimal
 * digits from F0 upward, &cnt= with exactly eight more, and optionally &rst=0 or &rst=1 with
 * nothing after it.
 */
#include "client/links/soft_token_value.h"

#include <gtest/gtest.h>

#include "vault/status.h"

namespace Varnock {
namespace {

TEST(SoftTokenValue, IdentifierCounterAndMode) {
    const int bad = kErrorInvalidParameter;
    struct Case {
        // Some bad rows keep the right length, so that only the digit check can refuse them:
        // F0-00-00-0 has ten characters and 00 00 01 has eight.
        const char* value;
        int result;
        const char* id;
        // Read as hexadecimal over the full 32 bits, up to FFFFFFFF.
        uint32_t counter;
        SoftTokenMode mode;
    } cases[] = {
        {"F000000012&cnt=0102A0FF", 0, "F0-00-00-00-12", 0x0102A0FF, kSoftTokenStoreDecides},
        {"ff0000abcd&cnt=00000001&rst=1", 0, "FF-00-00-AB-CD", 1, kSoftTokenResetRequired},
        {"FA00000001&cnt=FFFFFFFF&rst=0", 0, "FA-00-00-00-01", 0xFFFFFFFF, kSoftTokenCreateRequired},
        {"F00000001&cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},   // 9 digits
        {"EF00000001&cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},  // kind byte below F0
        {"8100000001&cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=0000001", bad, "", 0, kSoftTokenStoreDecides},  // 7 counter digits
        {"F000000001&cnt=000000011", bad, "", 0, kSoftTokenStoreDecides},
        {"F0-00-00-0&cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},  // separators are not digits
        {"F00000zz01&cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=0000zz01", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=00 00 01", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&CNT=00000001", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001?cnt=00000001", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=00000001&rst=2", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=00000001&rst=1&", bad, "", 0, kSoftTokenStoreDecides},
        {"F000000001&cnt=00000001&rst=", bad, "", 0, kSoftTokenStoreDecides},
        {"", bad, "", 0, kSoftTokenStoreDecides},
    };
    for (const Case& c : cases) {
        const SoftTokenRequest r = ParseSoftTokenValue(c.value);
        EXPECT_EQ(r.result, c.result) << c.value;
        // Refused values are judged by their code alone; the other columns of those rows are
        // fillers.
        if (c.result != 0) continue;
        // Compared as parsed identifiers, so lower-case ff0000abcd matches FF-00-00-AB-CD.
        EXPECT_EQ(r.id, ParseTokenId(c.id)) << c.value;
        EXPECT_EQ(r.counter, c.counter) << c.value;
        EXPECT_EQ(r.mode, c.mode) << c.value;
    }
}

}  // namespace
}  // namespace Varnock
