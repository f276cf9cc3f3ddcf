/*
 * Checks the decision whether a fetched policy may be applied to a token, and the texts shown when
 * applying it fails. The decision covers expiry, the kind of the target and the pass phrase, and
 * yields a result code, a status byte and a text together. The texts depend on the kind of token,
 * so the identifiers' first bytes (05, 81, 82) matter in the tables.
 */
#include "vault/management/policy_checks.h"

#include <gtest/gtest.h>

#include "vault/management/remote_messages.h"

namespace {

using Varnock::ManagementPolicy;
using Varnock::ParseTokenId;

TEST(PolicyChecksTest, ExpiryKindAndPassPhrase) {
    // A fixed time keeps the expiry rows exact: a policy usable until `now` still passes, one
    // until `now - 1` has expired, and 0 means no limit.
    const uint64_t now = 1800000000;
    const auto ordinary = ParseTokenId("05-00-00-00-01");
    const auto master = ParseTokenId("81-00-00-10-00");
    const auto grand = ParseTokenId("82-00-00-00-01");
    // The digest covers the token's identifier as well as the text, so it fits the `ordinary`
    // target alone.
    const auto good = Varnock::PassPhraseDigest(ordinary, "pass");
    const std::vector<uint8_t> good_digest(good.begin(), good.end());
    struct Case {
        const char* name;
        int type;
        uint64_t until;
        const char* pass;
        Varnock::TokenId target;
        // The target stored in the policy, as opposed to `target`, the token that asks. A modify
        // compares their kinds and not the identifiers: 05-...-01 passes for a policy made for
        // 05-...-09, while an 81 token is refused.
        Varnock::TokenId policy_target;
        Varnock::TokenId master;
        std::vector<uint8_t> digest;
        int result;
        uint8_t status;
        const char* text;
    };
    // For a register, the kind wanted follows from who registers: a GrandMaster takes Masters and
    // a Master takes ordinary tokens. Status byte 1 marks a missing pass phrase, which the user
    // can still supply; expiry and a wrong kind give 2.
    const Case cases[] = {
        {"usable until one second ago",
         0,
         now - 1,
         "",
         ordinary,
         {},
         master,
         {},
         2,
         2,
         "This management policy has expired and is no longer available."},
        {"usable until now", 0, now, "", ordinary, {}, master, {}, 0, 0, ""},
        {"no limit", 0, 0, "", ordinary, {}, master, {}, 0, 0, ""},
        {"register by a GrandMaster for an ordinary token",
         0,
         0,
         "",
         ordinary,
         {},
         grand,
         {},
         31,
         2,
         "The 'P' management policy requires a Master that has not yet been personalized."},
        {"register by a Master for a Master",
         0,
         0,
         "",
         master,
         {},
         master,
         {},
         31,
         2,
         "The 'P' management policy requires a USB token that has not yet been personalized."},
        {"modify of another kind",
         2,
         0,
         "",
         master,
         ordinary,
         master,
         {},
         31,
         2,
         "The 'P' management policy can only be used for USB tokens."},
        {"modify of another token of the same kind",
         2,
         0,
         "",
         ordinary,
         ParseTokenId("05-00-00-00-09"),
         master,
         {},
         0,
         0,
         ""},
        {"distribute groups never refused for the kind", 3, 0, "", grand, {}, master, {}, 0, 0, ""},
        {"pass phrase missing",
         0,
         0,
         "pass",
         ordinary,
         {},
         master,
         {},
         5,
         1,
         "The 'P' management policy requires that you enter a pass phrase in order to continue."},
        {"pass phrase given", 0, 0, "pass", ordinary, {}, master, good_digest, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ManagementPolicy p;
        p.name = "P";
        p.request.type = c.type;
        p.usable_until = c.until;
        p.pass_phrase = c.pass;
        p.target = c.policy_target;
        const Varnock::PolicyCheck check = Varnock::CheckFetchedPolicy(p, c.target, c.digest, c.master, now);
        EXPECT_EQ(c.result, check.result) << c.name;
        // A refusal must be reported to the other side, and a policy that passes must not be.
        EXPECT_EQ(c.result != 0, check.report) << c.name;
        EXPECT_EQ(c.status, check.status_byte) << c.name;
        EXPECT_EQ(c.text, check.text) << c.name;
    }
}

TEST(PolicyChecksTest, ApplyFailureTexts) {
    struct Case {
        const char* target;
        int h;
        const char* text;
    };
    // The code picks the sentence and the identifier picks the noun: 4 asks for a token not yet
    // personalized, 3 for one that already is, and -2 gives the general error.
    const Case cases[] = {
        {"05-00-00-00-01", 4,
         "The 'P' management policy requires a USB token that has not yet been personalized."},
        {"81-00-00-00-01", 3,
         "The 'P' management policy will only work with Masters that have already been personalized."},
        {"82-00-00-00-01", -2,
         "There was an error while applying the 'P' management policy to this GrandMaster. Please try again "
         "later."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Varnock::ApplyFailureText("P", ParseTokenId(c.target), c.h)) << c.h;
}

}  // namespace
