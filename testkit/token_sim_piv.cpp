// The token simulator's PIV side and key rules: key generation, the maker's
// key-import blocks read back into key parts, GENERAL AUTHENTICATE for the
// card-management key, the login transform and a slot's RSA key, and which
// key imports and object writes the card allows.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "testkit/token_sim.h"
#include "testkit/token_sim_features.h"
#include "token/card/tlv.h"

namespace Testkit {

namespace {

using Varnock::TlvBuffer;
using Varnock::TlvReader;

constexpr uint32_t kTagOfflineCounter = 0x5FC109;

// 00 01 00 becomes 01 00: zeros inside or at the end stay, and an all-zero number becomes empty.
Bytes Stripped(Bytes number) {
    const auto first = std::find_if(number.begin(), number.end(), [](uint8_t b) { return b != 0; });
    number.erase(number.begin(), first);
    return number;
}

// Little-endian: 01 00 01 00 gives 65537. The caller must have checked that four bytes exist at
// `at`. The cast keeps a top byte of 80 or more from being shifted into the sign of an int.
uint32_t Word(const Bytes& data, size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

// A count-prefixed number, least significant word first from `words`.
Bytes CountedNumber(const Bytes& data, size_t countAt, size_t wordsAt, size_t maxWords) {
    // The cap keeps a large count from reading past the number's field: with 65 words from offset
    // 532 the last byte read is 791, the end of a 792-byte block.
    const size_t count = std::min<size_t>(Word(data, countAt), maxWords);
    Bytes out(4 * count);
    // Little-endian words, lowest first, form one long little-endian number, so reversing the
    // whole run of bytes gives the big-endian form.
    for (size_t i = 0; i < out.size(); ++i) out[out.size() - 1 - i] = data[wordsAt + i];
    return Stripped(out);
}

// A zero word, then `words` words most significant first, each little-endian.
Bytes CurveNumber(const Bytes& data, size_t at, size_t words) {
    Bytes out(4 * words);
    for (size_t w = 0; w < words; ++w) {
        // The word order stays and the bytes turn within each word: after the zero word, 04 03 02
        // 01 08 07 06 05 becomes 01 to 08. The extra 4 in the index skips that zero word.
        for (size_t b = 0; b < 4; ++b) out[4 * w + b] = data[at + 4 + 4 * w + 3 - b];
    }
    return Stripped(out);
}

Bytes BigEndian(uint32_t value) {
    return Stripped({static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// The caller owns the number through the pointer. Empty bytes give zero, which is how a missing
// key part shows up in the arithmetic.
BnPtr Bn(const Bytes& bytes) {
    return BnPtr(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), BN_free);
}

bool ProductIs(const Bytes& p, const Bytes& q, const Bytes& n) {
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    BnPtr product(BN_new(), BN_free);
    BnPtr bp = Bn(p), bq = Bn(q), bn = Bn(n);
    return BN_mul(product.get(), bp.get(), bq.get(), ctx.get()) == 1 && BN_cmp(product.get(), bn.get()) == 0;
}

// Whether s times the base point is (x, y).
bool PointMatches(int nid, const Bytes& s, const Bytes& x, const Bytes& y) {
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
    BnPtr bs = Bn(s), bx(BN_new(), BN_free), by(BN_new(), BN_free);
    // A zero scalar yields the point at infinity, which has no affine coordinates, so the second
    // call fails and the key is refused.
    if (EC_POINT_mul(group.get(), point.get(), bs.get(), nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_get_affine_coordinates(group.get(), point.get(), bx.get(), by.get(), nullptr) != 1) {
        return false;
    }
    BnPtr ex = Bn(x), ey = Bn(y);
    return BN_cmp(bx.get(), ex.get()) == 0 && BN_cmp(by.get(), ey.get()) == 0;
}

// Padding is off and no final call is made, so the input must be whole blocks: 20 bytes under AES
// produce only 16, and the length comparison turns that into false. The cipher reads its full key
// length from key.data(), so callers must supply a key of that size.
bool EcbCrypt(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& in, Bytes& out) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    out.assign(in.size(), 0);
    int n = 0;
    return EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key.data(), nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
           static_cast<size_t>(n) == in.size();
}

Bytes BnParam(EVP_PKEY* key, const char* name) {
    // Starting from null makes OpenSSL allocate the number, which this function then owns. It is
    // wiped when freed because it may be a private part.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return {};
    Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, out.data());
    BN_clear_free(bn);
    return out;
}

// The raw RSA private-key operation of a slot's key (d, or the CRT parts of
// an import), as wide as the modulus; empty when the input is not below it.
Bytes RsaPrivate(const std::map<std::string, Bytes>& parts, const Bytes& input) {
    auto part = [&](const char* name) {
        auto it = parts.find(name);
        return it != parts.end() ? it->second : Bytes{};
    };
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    BnPtr n = Bn(part("n")), c = Bn(input), m(BN_new(), BN_free);
    // RSA works on numbers below the modulus. The zero test also catches a key without "n".
    if (BN_is_zero(n.get()) || BN_cmp(c.get(), n.get()) >= 0) return {};
    bool ok;
    if (!part("d").empty()) {
        ok = BN_mod_exp(m.get(), c.get(), Bn(part("d")).get(), n.get(), ctx.get()) == 1;
    } else {
        BnPtr p = Bn(part("p")), q = Bn(part("q")), m1(BN_new(), BN_free), m2(BN_new(), BN_free);
        // Without "d" the result comes from the two primes: m1 = c^dp mod p, m2 = c^dq mod q, then
        // m = m2 + q * (qinv * (m1 - m2) mod p). With p 11, q 5, dp 7, dq 3, qinv 9 and c 52: m1
        // is 2, m2 is 3, the difference is 10 mod 11, times 9 gives 2, and 2 * 5 + 3 = 13. Indeed
        // 13^3 mod 55 is 52.
        ok = BN_mod_exp(m1.get(), c.get(), Bn(part("dp")).get(), p.get(), ctx.get()) == 1 &&
             BN_mod_exp(m2.get(), c.get(), Bn(part("dq")).get(), q.get(), ctx.get()) == 1 &&
             BN_mod_sub(m1.get(), m1.get(), m2.get(), p.get(), ctx.get()) == 1 &&
             BN_mod_mul(m1.get(), m1.get(), Bn(part("qinv")).get(), p.get(), ctx.get()) == 1 &&
             BN_mul(m1.get(), m1.get(), q.get(), ctx.get()) == 1 && BN_add(m.get(), m1.get(), m2.get()) == 1;
    }
    Bytes out(static_cast<size_t>(BN_num_bytes(n.get())));
    // Padding on the left keeps leading zero bytes, so a 2048-bit key answers with 256 bytes. A
    // good answer is never empty, which lets empty stand for failure.
    if (!ok || BN_bn2binpad(m.get(), out.data(), static_cast<int>(out.size())) < 0) return {};
    return out;
}

// On success the reader stands inside the outer template, where the later Has calls look for their
// tags.
bool Template(const Bytes& data, uint32_t outer, TlvReader& reader) {
    reader = TlvReader(data, true);
    return reader.Find(outer) && reader.Enter();
}

// The reader is taken by value, so a search does not move the caller's and tags may be asked for
// in any order. `value` is left as it was when the tag is absent.
bool Has(TlvReader reader, uint32_t tag, Bytes* value = nullptr) {
    if (!reader.Find(tag)) return false;
    if (value) reader.GetBytes(*value);
    return true;
}

}  // namespace

SimCardFeatures& TokenSimulator::Features() {
    std::lock_guard<std::mutex> hold(mutex_);
    return FeaturesLocked();
}

// Expects mutex_ to be held, like MasterLocked. The state is made at first use.
SimCardFeatures& TokenSimulator::FeaturesLocked() {
    if (!features_) {
        features_ = std::make_shared<SimCardFeatures>();
        Platform::SecureBytes key;
        // If the setting cannot be read, the key stays empty and authentication with 9B is
        // answered 6983.
        if (Platform::DeploymentSettings::Get().GetBytes("token", "piv_management_key", 24, key) == 0) {
            features_->managementKey.assign(key.begin(), key.end());
        }
    }
    return *features_;
}

// Ends what was proved or opened since the last reset; the keys themselves stay. With the
// challenge gone, an answer computed before the reset fails.
void TokenSimulator::ResetFeatures() {
    SimCardFeatures& f = FeaturesLocked();
    f.managementAuthenticated = false;
    f.managementChallenge.clear();
    f.chainOpen = false;
}

bool TokenSimulator::ImportAllowed(uint8_t keyClass, const Varnock::TokenId& id, const Bytes& key) {
    SimCardFeatures& f = FeaturesLocked();
    // A login-class import is not checked against held keys. It has two effects beyond permission:
    // it replaces the login transform's key and opens the chain for the class-0 imports that
    // follow.
    if (keyClass == 1) {
        f.loginKey = key;
        f.chainOpen = true;
        return true;
    }
    if (keyClass != 0) return true;
    // A record blob opens on a token that holds that key, or below a Master's chain.
    auto held = namedKeys_.find(id);
    return f.chainOpen || (held != namedKeys_.end() && held->second == key);
}

bool TokenSimulator::PutAllowed(uint32_t tag) const {
    // The offline-use counter is written only after the card-management key.
    return tag != kTagOfflineCounter || (features_ && features_->managementAuthenticated);
}

// The new pair reaches the slot only at the end, so a refused algorithm or a failed generation
// leaves the slot's earlier key in place.
TokenSimulator::Reply TokenSimulator::GenerateKey(uint8_t p2, const Bytes& data) {
    TlvReader reader;
    Bytes algorithm;
    if (!Template(data, 0xAC, reader) || !Has(reader, 0x80, &algorithm) || algorithm.size() != 1) {
        return {{}, 0x6A80};
    }
    SimPivKey key;
    key.algorithm = algorithm[0];
    key.generated = true;
    // A plain pointer, so a path that leaves after the key is made has to free it itself, as the
    // failed point read below does.
    EVP_PKEY* raw = nullptr;
    TlvBuffer reply(600);
    switch (key.algorithm) {
        case 0x06:
        case 0x07:
            raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA",
                                    static_cast<size_t>(key.algorithm == 0x06 ? 1024 : 2048));
            if (!raw) return {{}, 0x6F00};
            key.parts["n"] = BnParam(raw, OSSL_PKEY_PARAM_RSA_N);
            key.parts["e"] = BnParam(raw, OSSL_PKEY_PARAM_RSA_E);
            key.parts["d"] = BnParam(raw, OSSL_PKEY_PARAM_RSA_D);
            reply.AppendBytes(0x81, key.parts["n"]);
            reply.AppendBytes(0x82, key.parts["e"]);
            break;
        case 0x11:
        case 0x14: {
            raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", key.algorithm == 0x11 ? "P-256" : "P-384");
            if (!raw) return {{}, 0x6F00};
            // One format byte and two coordinates of up to 48 bytes: P-384 fills all 97, P-256
            // uses 65, which makes `field` 32. The parts are stored without leading zeros, while
            // the reply carries the point at full width.
            uint8_t point[1 + 2 * 48];
            size_t length = 0;
            if (EVP_PKEY_get_octet_string_param(raw, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point,
                                                &length) != 1) {
                EVP_PKEY_free(raw);
                return {{}, 0x6F00};
            }
            const size_t field = (length - 1) / 2;
            key.parts["x"] = Stripped(Bytes(point + 1, point + 1 + field));
            key.parts["y"] = Stripped(Bytes(point + 1 + field, point + length));
            key.parts["s"] = BnParam(raw, OSSL_PKEY_PARAM_PRIV_KEY);
            reply.AppendBytes(0x86, point, length);
            break;
        }
        default:
            return {{}, 0x6A80};
    }
    EVP_PKEY_free(raw);
    reply.Enclose(0x7F49);
    FeaturesLocked().pivKeys[p2] = std::move(key);
    return {reply.Release(), 0x9000};
}

// P1 and P2 first select one of three fixed functions, then a slot whose key has P1 as its
// algorithm. Both challenge exchanges take two commands: an empty 81 fetches random bytes, which
// are kept in the features, and the next command brings their encryption.
TokenSimulator::Reply TokenSimulator::GeneralAuthenticate(uint8_t p1, uint8_t p2, const Bytes& data) {
    SimCardFeatures& f = FeaturesLocked();
    TlvReader reader;
    if (!Template(data, 0x7C, reader)) return {{}, 0x6A80};
    TlvBuffer reply(64);
    if (p1 == 0x03 && p2 == 0x9B) {
        if (f.managementKey.empty()) return {{}, 0x6983};
        Bytes value;
        if (Has(reader, 0x81, &value) && value.empty()) {
            f.managementChallenge.assign(8, 0);
            RAND_bytes(f.managementChallenge.data(), 8);
            // Asking for a new challenge gives up an earlier authentication until the new answer
            // is right.
            f.managementAuthenticated = false;
            reply.AppendBytes(0x81, f.managementChallenge);
        } else if (Has(reader, 0x82, &value)) {
            Bytes expected;
            // The size test makes an answer without an outstanding challenge fail.
            const bool ok = f.managementChallenge.size() == 8 &&
                            EcbCrypt(EVP_des_ede3_ecb(), f.managementKey, f.managementChallenge, expected) &&
                            expected == value;
            // Cleared before the verdict is acted on, so a challenge serves one answer, right or
            // wrong, and a retry needs a new one.
            f.managementChallenge.clear();
            if (!ok) return {{}, 0x6982};
            f.managementAuthenticated = true;
            return {};
        } else {
            return {{}, 0x6A80};
        }
    } else if (p1 == 0x0C && p2 == 0xA1) {
        // The login transform: AES-256 under the key of the last login-class import.
        Bytes witness, transformed;
        if (!Has(reader, 0x80, &witness) || witness.size() != 32 || !Has(reader, 0x82)) return {{}, 0x6A80};
        // EcbCrypt would read 32 key bytes, so this must come before it; it also answers for a
        // token that has had no login-class import.
        if (f.loginKey.size() != 32) return {{}, 0x6A88};
        if (!EcbCrypt(EVP_aes_256_ecb(), f.loginKey, witness, transformed)) return {{}, 0x6F00};
        reply.AppendBytes(0x82, transformed);
    } else if (p1 == 0x0C && p2 == 0xA7) {
        Bytes value;
        if (!Has(reader, 0x81, &value)) return {{}, 0x6A80};
        // Here tag 81 serves both steps: empty asks for the challenge, filled carries the answer,
        // where 9B takes its answer in 82.
        if (value.empty()) {
            f.approvalChallenge.assign(16, 0);
            RAND_bytes(f.approvalChallenge.data(), 16);
            reply.AppendBytes(0x81, f.approvalChallenge);
        } else {
            Bytes expected;
            const bool ok =
                f.approvalChallenge.size() == 16 &&
                EcbCrypt(EVP_aes_256_ecb(), namedKeys_[appletId_], f.approvalChallenge, expected) &&
                expected == value;
            f.approvalChallenge.clear();
            if (!ok) return {{}, 0x6982};
            return {};
        }
    } else if (auto key = f.pivKeys.find(p2);
               key != f.pivKeys.end() && key->second.algorithm == p1 && (p1 == 0x06 || p1 == 0x07)) {
        // A slot's private key answers a challenge once the PIN is verified.
        auto pin = references_.find(0x80);
        if (pin == references_.end() || !pin->second.verified) return {{}, 0x6982};
        Bytes challenge;
        if (!Has(reader, 0x81, &challenge) || !Has(reader, 0x82)) return {{}, 0x6A80};
        // No padding is added or checked: the host sends the block already formatted, and one not
        // below the modulus is answered 6A80 through the empty result.
        const Bytes answer = RsaPrivate(key->second.parts, challenge);
        if (answer.empty()) return {{}, 0x6A80};
        reply.AppendBytes(0x82, answer);
    } else {
        return {{}, 0x6A86};
    }
    // Branches with data to return end here; accepted answers to a challenge have already left
    // with a bare 9000.
    reply.Enclose(0x7C);
    return {reply.Release(), 0x9000};
}

// P2 names the target: 9B the card-management key, 81 the PUK, otherwise a key slot. For a slot,
// the data's length together with P1 tells the import layouts apart.
TokenSimulator::Reply TokenSimulator::PivReference(uint8_t p1, uint8_t p2, const Bytes& data) {
    SimCardFeatures& f = FeaturesLocked();
    if (p2 == 0x9B) {
        if (p1 != 0x03 || (!data.empty() && data.size() != 24)) return {{}, 0x6A80};
        // Empty data disables the key; 24 bytes are what the triple-DES cipher reads.
        f.managementKey = data;
        return {};
    }
    if (p2 == 0x81) {
        if (p1 == 0x03 && data.empty()) {
            f.pukDisabled = true;
            f.puk.clear();
            return {};
        }
        if (p1 != 0xFF) return {{}, 0x6A86};
        f.pukDisabled = false;
        f.puk = data;
        return {};
    }
    // A block of 420 FF bytes also means removal. It has the length of an RSA import block, so it
    // must be recognised before the layouts are tried.
    const bool legacyDelete =
        data.size() == 420 && std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0xFF; });
    if (p1 == 0x06 && (data.empty() || legacyDelete)) {
        f.pivKeys.erase(p2);
        return {};
    }
    SimPivKey key;
    key.algorithm = p1;
    auto& k = key.parts;
    // The length is tested before Word reads, which keeps the reads within the data. Each big
    // number is a count word followed by room for 65 words: d at 264, n at 528, and 532 + 260 =
    // 792.
    if ((p1 == 0x06 || p1 == 0x07) && data.size() == 792 && Word(data, 0) == 1) {
        k["e"] = BigEndian(Word(data, 4));
        k["d"] = CountedNumber(data, 264, 268, 65);
        k["n"] = CountedNumber(data, 528, 532, 65);
    } else if (p1 == 0x06 && data.size() == 420 && Word(data, 0) == 1 && version_ < 112) {
        // The older layout has an extra word before the exponent and room for 33 words per number;
        // n ends at 288 + 132 = 420.
        k["e"] = BigEndian(Word(data, 8));
        k["d"] = CountedNumber(data, 140, 148, 33);
        k["n"] = CountedNumber(data, 280, 288, 33);
        // The word at 4 must be the exponent's length in bits: 65537 has 15 leading zero bits, so
        // 17 is expected.
        if (Word(data, 4) != 32 - static_cast<uint32_t>(__builtin_clz(Word(data, 8)))) return {{}, 0x6A80};
    } else if ((p1 == 0x06 || p1 == 0x07) && data.size() == 1208 && Word(data, 0) == 1) {
        k["e"] = BigEndian(Word(data, 4));
        k["n"] = CountedNumber(data, 264, 268, 65);
        const char* names[] = {"p", "q", "dp", "dq", "qinv"};
        // Five numbers, 136 bytes apart: counts at 528, 664, 800, 936 and 1072, the last one's
        // words ending at 1076 + 132 = 1208. This layout brings no "d", so RsaPrivate uses these
        // parts.
        for (size_t i = 0; i < 5; ++i) k[names[i]] = CountedNumber(data, 528 + 136 * i, 532 + 136 * i, 33);
        if (!ProductIs(k["p"], k["q"], k["n"])) return {{}, 0x6A80};
    } else if ((p1 == 0x11 || p1 == 0x14) && data.size() == 156) {
        // Both curves share the 156-byte block of three 52-byte fields, so P1 decides: P-256 reads
        // 32 bytes after each zero word, P-384 all 48.
        const size_t words = p1 == 0x11 ? 8 : 12;
        k["x"] = CurveNumber(data, 0, words);
        k["y"] = CurveNumber(data, 52, words);
        k["s"] = CurveNumber(data, 104, words);
        if (!PointMatches(p1 == 0x11 ? NID_X9_62_prime256v1 : NID_secp384r1, k["s"], k["x"], k["y"])) {
            return {{}, 0x6A80};
        }
    } else {
        return {{}, 0x6A80};
    }
    // Reached only by a block that passed its layout's checks; a refused import leaves the slot's
    // earlier key as it was.
    f.pivKeys[p2] = std::move(key);
    return {};
}

}  // namespace Testkit
