/*
 * Checks the P-384 key agreement by playing the other party with LibTomCrypt and with OpenSSL and
 * comparing the secrets. Agree() makes the call under test; the helpers above it create peer keys
 * and compute the peer's side. Public keys travel in LibTomCrypt's export form, and OpenSSL keys
 * are converted through the uncompressed point. The fixture registers the crypto library before
 * each test, which the direct LibTomCrypt calls depend on. Helpers signal failure with false, an
 * empty vector or null, which the tests then catch.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <tomcrypt.h>

#include <memory>
#include <vector>

#include "token/features/crypto.h"

using Bytes = std::vector<uint8_t>;

namespace {

// A LibTomCrypt key made or imported by a test, freed at scope end.
struct LtcKey {
    ecc_key key{};
    // Set only after a successful make or import, so the destructor never frees a key that was not
    // set up. A copy would free the same numbers twice, so pass this type by reference.
    bool held = false;
    ~LtcKey() {
        if (held) ecc_free(&key);
    }
};

// The size is in bytes: 48 for P-384, 32 for P-256. Registering the generator again is harmless,
// as LibTomCrypt then returns the index it already has.
bool MakeLtcKey(int size, LtcKey& out) {
    const int sprng = register_prng(&sprng_desc);
    out.held = ecc_make_key(nullptr, sprng, size, &out.key) == CRYPT_OK;
    return out.held;
}

Bytes ExportLtc(ecc_key& key, int type) {
    Bytes out(256);
    // Holds the room on entry and the bytes written on return, hence the resize below.
    unsigned long length = out.size();
    if (ecc_export(out.data(), &length, type, &key) != CRYPT_OK) return {};
    out.resize(length);
    return out;
}

// Computes the secret from the peer's side. A failed import or agreement gives an empty vector,
// which cannot equal a real secret, so the comparison in the test fails.
Bytes LtcSecret(ecc_key& priv, const Bytes& peerExport) {
    LtcKey peer;
    peer.held = ecc_import(peerExport.data(), peerExport.size(), &peer.key) == CRYPT_OK;
    if (!peer.held) return {};
    Bytes secret(64);
    unsigned long length = secret.size();
    if (ecc_shared_secret(&priv, &peer.key, secret.data(), &length) != CRYPT_OK) return {};
    secret.resize(length);
    return secret;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// OpenSSL's uncompressed point (04 || x || y) to the library's export form,
// through its X9.63 import.
Bytes OpenSslToExport(EVP_PKEY* key) {
    Bytes point(200);
    // Receives the point's true length, 97 bytes for P-384: the 04 byte and two coordinates of 48.
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) !=
        1)
        return {};
    LtcKey ltc;
    ltc.held = ecc_ansi_x963_import(point.data(), length, &ltc.key) == CRYPT_OK;
    return ltc.held ? ExportLtc(ltc.key, PK_PUBLIC) : Bytes{};
}

// Goes the opposite way, from the export form through the X9.63 point to an OpenSSL key that has
// only its public half.
Pkey ExportToOpenSsl(const Bytes& exported) {
    LtcKey ltc;
    ltc.held = ecc_import(exported.data(), exported.size(), &ltc.key) == CRYPT_OK;
    if (!ltc.held) return nullptr;
    Bytes point(200);
    unsigned long length = point.size();
    if (ecc_ansi_x963_export(&ltc.key, point.data(), &length) != CRYPT_OK) return nullptr;

    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    // The point does not name its curve, so the group is given here; this makes the helper usable
    // for P-384 keys only.
    OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "P-384", 0);
    // The builder keeps a reference to these bytes and copies them only in
    // OSSL_PARAM_BLD_to_param, so `point` must stay alive and unchanged until then.
    OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), length);
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Pkey(key);
}

Bytes OpenSslDerive(EVP_PKEY* priv, EVP_PKEY* peer) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(priv, nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t length = 0;
    // The first derive call, with a null buffer, only asks for the size; the second one writes the
    // secret.
    if (EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1)
        return {};
    Bytes secret(length);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) != 1) return {};
    secret.resize(length);
    return secret;
}

struct Agreement {
    int result = -1;
    Bytes ownPublic;
    Bytes secret;
};

Agreement Agree(const Bytes& peer, size_t room = Varnock::kEcdhPublicKeyMaxSize) {
    Agreement a;
    a.ownPublic.resize(room);
    // The A5 fill makes it visible whether a failed call clears the secret or leaves the buffer
    // untouched.
    a.secret.assign(Varnock::kEcdhSecretSize, 0xA5);
    size_t length = room;
    a.result = Varnock::EcdhAgree(peer.data(), peer.size(), a.ownPublic.data(), &length, a.secret.data());
    // On success the buffer is cut to the key's real length; on failure it is emptied so that no
    // test can take leftover bytes for a key.
    a.ownPublic.resize(a.result == 0 ? length : 0);
    return a;
}

// The test's own LibTomCrypt calls need the big-number provider in place.
class EcdhAgree : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without the provider.
    void SetUp() override { ASSERT_TRUE(Varnock::RegisterCryptoLibrary()); }
};

TEST_F(EcdhAgree, BothSidesReachTheSameSecret) {
    LtcKey peer;
    ASSERT_TRUE(MakeLtcKey(48, peer));
    const Agreement a = Agree(ExportLtc(peer.key, PK_PUBLIC));
    ASSERT_EQ(a.result, 0);

    // Export form: SEQUENCE { BIT STRING 0 (public), INTEGER 48, INTEGER x, INTEGER y }.
    // A coordinate with leading zero bytes makes the export shorter.
    EXPECT_GE(a.ownPublic.size(), Varnock::kEcdhPublicKeyMinSize);
    // The largest export is 2 bytes of SEQUENCE header, 4 of BIT STRING, 3 for the size and 51 for
    // each coordinate, 111 in all. A coordinate takes 51 when its top bit is set, because DER then
    // puts a zero byte before the 48.
    EXPECT_LE(a.ownPublic.size(), 111u);
    EXPECT_EQ(a.ownPublic[0], 0x30);
    // Skips the SEQUENCE tag and its length, which varies. 03 02 07 00 is a one-bit string holding
    // 0, and 02 01 30 is the integer 48.
    EXPECT_EQ(Bytes(a.ownPublic.begin() + 2, a.ownPublic.begin() + 9),
              Bytes({0x03, 0x02, 0x07, 0x00, 0x02, 0x01, 0x30}));

    EXPECT_EQ(LtcSecret(peer.key, a.ownPublic), a.secret);

    // A fresh key pair every call.
    const Agreement b = Agree(ExportLtc(peer.key, PK_PUBLIC));
    ASSERT_EQ(b.result, 0);
    EXPECT_NE(a.ownPublic, b.ownPublic);
    EXPECT_NE(a.secret, b.secret);
}

TEST_F(EcdhAgree, MatchesOpenSslForTheSameKeys) {
    // One peer key serves all the runs; only the key made inside the call changes.
    Pkey peer(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384"));
    ASSERT_TRUE(peer);
    const Bytes peerExport = OpenSslToExport(peer.get());
    ASSERT_FALSE(peerExport.empty());
    // Several runs so that secrets and coordinates with leading zero bytes turn up now and then.
    for (int run = 0; run < 8; ++run) {
        const Agreement a = Agree(peerExport);
        ASSERT_EQ(a.result, 0);
        Pkey own = ExportToOpenSsl(a.ownPublic);
        ASSERT_TRUE(own);
        // OpenSSL returns the secret at full field width, so a secret that lost its leading zero
        // bytes would not match.
        EXPECT_EQ(OpenSslDerive(peer.get(), own.get()), a.secret);
    }
}

TEST_F(EcdhAgree, RefusesPeerKeysNotInPublicP384Form) {
    LtcKey p384, p256;
    ASSERT_TRUE(MakeLtcKey(48, p384));
    ASSERT_TRUE(MakeLtcKey(32, p256));
    const Bytes good = ExportLtc(p384.key, PK_PUBLIC);
    Bytes offCurve = good;
    // Flipping the lowest bit of y keeps the encoding valid, so only a check of the curve equation
    // can refuse this key.
    offCurve.back() ^= 0x01;

    // Each row is meant to fail at a different check: 0x42 is not a SEQUENCE tag, the cut export
    // is shorter than its header says, the P-256 key is well formed but has size 32, and the
    // private export has its flag bit set to 1.
    const struct {
        const char* name;
        Bytes peer;
    } cases[] = {
        {"garbage", Bytes(110, 0x42)},
        {"truncated", Bytes(good.begin(), good.end() - 5)},
        {"another curve size", ExportLtc(p256.key, PK_PUBLIC)},
        {"private-key export", ExportLtc(p384.key, PK_PRIVATE)},
        {"point off the curve", offCurve},
    };
    for (const auto& c : cases) {
        const Agreement a = Agree(c.peer);
        EXPECT_EQ(a.result, -1) << c.name;
    }
}

TEST_F(EcdhAgree, TooSmallBufferFailsAndLeavesNoSecret) {
    LtcKey peer;
    ASSERT_TRUE(MakeLtcKey(48, peer));
    // 64 bytes are too few for the public key, so the call fails although the peer key is good.
    const Agreement a = Agree(ExportLtc(peer.key, PK_PUBLIC), 64);
    EXPECT_EQ(a.result, -1);
    // The secret must be zeros and not the A5 that Agree() put there, so the call has to wipe the
    // buffer when it fails.
    EXPECT_EQ(a.secret, Bytes(Varnock::kEcdhSecretSize, 0));
}

}  // namespace
