// Which link failures are still to be told, and under which operation.
#include "client/links/link_failure.h"

#include <gtest/gtest.h>

#include "vault/status.h"

namespace Varnock {
namespace {

// The error code alone does not decide. kErrorInvalidParameter is reported for session=01 but not
// for ui=15, so the kind of link counts as well. For soft tokens, rst=1 selects the reset wording,
// rst=0 the creation wording, and a missing rst the text that names both.
TEST(UntoldLinkFailure, Table) {
    const struct {
        const char* name;
        const char* url;
        int code;
        // Worded to follow "Failed to", as in the box text "Failed to open the vault."
        const char* operation;  // null: nothing to tell
    } cases[] = {
        {"success", "vnv://h/03-00-00-00-00-07/", 0, nullptr},
        {"already shown", "vnv://h/03-00-00-00-00-07/", kCancelledByUser, nullptr},
        {"not a link", "vnv://h/?name=x", kErrorAccessDenied, nullptr},
        {"failed policy request", "vnv://h/03-00-00-00-00-07/", kErrorNotConnected, "request the management policy"},
        {"soft-token reset", "vnv://h/?softtoken=F10000002A&cnt=0000002A&rst=1", kErrorAccessDenied,
         "reset the Soft-Token PIN"},
        {"soft-token creation", "vnv://h/?softtoken=F10000002A&cnt=0000002A&rst=0", kErrorAccessDenied,
         "create the Soft-Token"},
        {"soft token as the store decides", "vnv://h/?softtoken=F10000002A&cnt=0000002A", kErrorAccessDenied,
         "create or reset the Soft-Token"},
        {"malformed soft-token value", "vnv://h/?softtoken=F1", kErrorInvalidParameter,
         "create or reset the Soft-Token"},
        {"vault after the sign-in", "vnv://h/10000000001?session=020000000042", kErrorFileNotFound,
         "open the vault"},
        {"malformed session", "vnv://h/?session=01", kErrorInvalidParameter, "sign in to the server"},
        {"screen index out of range", "vnv://h/?ui=15", kErrorInvalidParameter, nullptr},
        {"screen item without id", "vnv://h/?ui=10", 123, nullptr},
        {"screen item not found", "vnv://h/?ui=11&id=x", kErrorFileNotFound, nullptr},
        {"screen session failed", "vnv://h/?ui=13", kErrorNotConnected, "sign in to the server"},
    };
    for (const auto& c : cases) {
        // The links go through the real parser, so a malformed value such as softtoken=F1 must
        // still be recognized as a soft-token link afterwards.
        const std::optional<std::string> operation = UntoldLinkFailure(ParseVaultLink(c.url), c.code);
        if (c.operation == nullptr) {
            EXPECT_FALSE(operation) << c.name;
        } else {
            // An empty result becomes "(none)", which gives a readable mismatch; value() would
            // throw and end the table early.
            EXPECT_EQ(operation.value_or("(none)"), c.operation) << c.name;
        }
    }
}

}  // namespace
}  // namespace Varnock
