#include "token/handle/credential_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Platform::SecureBytes;
using Varnock::kCredentialProtect;
using Varnock::kCredentialRecover;
using Varnock::ProtectCredential;

TEST(CredentialCacheTest, RoundTripsAndWipesTheGivenText) {
    for (const std::string& original : {std::string("1"), std::string("123456"), std::string(300, 'x'),
                                        std::string("\xC3\xA4nswer with \0 inside", 20)}) {
        std::string text = original;
        SecureBytes bytes;
        ASSERT_TRUE(ProtectCredential(kCredentialProtect, text, bytes));
        EXPECT_TRUE(text.empty());
        ASSERT_EQ(16 + original.size(), bytes.size()) << "a counter block, then the text's bytes";
        // Too short a text can turn up in random bytes by chance.
        if (original.size() >= 6) {
            EXPECT_EQ(std::string::npos, std::string(bytes.begin(), bytes.end()).find(original))
                << "the plain text must not be held";
        }
        std::string recovered = "stale";
        ASSERT_TRUE(ProtectCredential(kCredentialRecover, recovered, bytes));
        EXPECT_EQ(original, recovered);
    }
}

TEST(CredentialCacheTest, EmptyStaysEmpty) {
    std::string text;
    SecureBytes bytes{1, 2, 3};
    EXPECT_TRUE(ProtectCredential(kCredentialProtect, text, bytes));
    EXPECT_TRUE(bytes.empty());
    std::string recovered = "stale";
    EXPECT_TRUE(ProtectCredential(kCredentialRecover, recovered, bytes));
    EXPECT_TRUE(recovered.empty());
}

TEST(CredentialCacheTest, EachItemHasItsOwnCounterBlock) {
    std::string a = "same PIN", b = "same PIN";
    SecureBytes first, second;
    ASSERT_TRUE(ProtectCredential(kCredentialProtect, a, first));
    ASSERT_TRUE(ProtectCredential(kCredentialProtect, b, second));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second) << "one key stream per item, so equal texts differ";
}

TEST(CredentialCacheTest, DamagedItemRecoversNothing) {
    SecureBytes shortItem(16, 0);  // a counter block and no text
    std::string text = "stale";
    EXPECT_FALSE(ProtectCredential(kCredentialRecover, text, shortItem));
    EXPECT_TRUE(text.empty());
}

}  // namespace
