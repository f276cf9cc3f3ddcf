/*
 * Checks the encryption of vault names and the key check identifier against fixed vectors. Both
 * tests take their inputs from the same two helpers, so a change to the key, a counter, the offset
 * or the marker means computing the expected strings again.
 */
#include "vault/items/vault_names.h"

#include <gtest/gtest.h>

#include "testkit/hex.h"
#include "vault/session/key_check.h"
#include "vault/status.h"

namespace {

using Testkit::Hex;

// Vectors computed independently (Python `cryptography`: AES-256-ECB over
// little-endian counter blocks, URL base64 with "#" padding) for these values.
Varnock::VaultKeySettings Settings() {
    Varnock::VaultKeySettings s;
    const auto name_counter = Hex("8e2f71c30c2e1ce45959950be41c4b7a");
    const auto check_counter = Hex("5cb638509dc6b712b93d58c20e86f978");
    s.name_counter.assign(name_counter.begin(), name_counter.end());
    s.key_check_counter.assign(check_counter.begin(), check_counter.end());
    s.name_offset = 17;
    s.name_marker = 165;
    return s;
}

std::vector<uint8_t> Key() {
    std::vector<uint8_t> key(32);
    // Gives the bytes 00 to 1F, 32 of them as AES-256 needs.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    return key;
}

TEST(VaultNamesTest, DecryptsPathsComponentByComponent) {
    struct Case {
        const char* name;
        std::string stored;
        const char* plain;
        int status;
    };
    // A failing component ends the path, but what was decrypted before it stays in the output: the
    // `AAAA` row gives status 5 and still `Reports\`. An over-long component is dropped without an
    // error.
    const Case cases[] = {
        {"empty", "", "", 0},
        {"root", "\\", "\\", 0},
        {"one component", "Ucurt3PhAcE#", "Reports", 0},
        {"longer than a block", "83-bXDSEYUKCEKJK4AQDXtJERs4NC70y", "A longer file name.docx", 0},
        {"leading separator and wildcard", "\\Ucurt3PhAcE#\\*", "\\Reports\\*", 0},
        {"two components", "Ucurt3PhAcE#\\x2o#", "Reports\\x", 0},
        {"trailing separator", "Ucurt3PhAcE#\\", "Reports\\", 0},
        {"second component fails", "Ucurt3PhAcE#\\AAAA", "Reports\\", 5},
        {"not encrypted", "plain.txt", "", 5},
        {"over-long component skipped", std::string(265, 'A') + "\\x2o#", "\\x", 0},
    };
    const auto key = Key();
    const auto settings = Settings();
    for (const Case& c : cases) {
        std::string plain;
        EXPECT_EQ(c.status, Varnock::DecryptVaultPath(c.stored, key.data(), settings, plain)) << c.name;
        EXPECT_EQ(c.plain, plain) << c.name;
    }
    // The counter is fixed, so a name encrypts to the same text each time and can be compared
    // directly.
    EXPECT_EQ("Ucurt3PhAcE#", Varnock::EncryptVaultName("Reports", key.data(), settings));
}

TEST(VaultNamesTest, KeyCheckIdentifierVector) {
    uint64_t check = 0;
    // The temporary vector from Key() lives until the call has returned, so its pointer is good
    // for this call alone.
    ASSERT_TRUE(Varnock::KeyCheckId(Key().data(), Settings(), 0x1122334455667788ULL, check));
    EXPECT_EQ(0x4fcc2f7150dba98aULL, check);
}

}  // namespace
