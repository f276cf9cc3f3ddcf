/*
 * Answers commands 55 to 58 by passing messages between two connections and by certifying RSA
 * keys. The token's and the Master's requests meet in shared state under mutex_: a policy request
 * waits in pending_, APDUs and the final report go to the token through to_token_, and its replies
 * come back through token_reply_, with changed_ waking whichever side waits. Both sides therefore
 * have to be served concurrently, since a relayed APDU holds the Master's request open until the
 * token has answered. Jobs queued in advance take a separate path that needs no Master. The key
 * commands share only issued_, which 55 fills and 56 checks against.
 */
#include "testkit/vault_server_remote.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <chrono>

#include "token/card/tlv.h"
#include "vault/status.h"

namespace Testkit {
namespace {

using Reply = VaultTestServer::Reply;
// Bounds the token's first wait, when it has no reply to deliver yet.
constexpr int kStartWaitMs = 2000;
// Bounds both later waits: the Master's for a card reply, and the token's for the next event after
// it has replied.
constexpr int kRelayWaitMs = 10000;

// Big-endian bytes without leading zeros: 0x9000 becomes 90 00, and 5 becomes 05. Zero yields an
// empty vector, so callers that need a byte 0 on the wire build it themselves.
std::vector<uint8_t> Int(uint64_t value) {
    std::vector<uint8_t> bytes;
    for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<uint8_t>(value));
    return bytes;
}

void Put(std::vector<uint8_t>& out, uint32_t tag, const std::vector<uint8_t>& value) {
    const auto element = VaultTestServer::Element(tag, value);
    out.insert(out.end(), element.begin(), element.end());
}

Reply Status(uint32_t status) {
    Reply reply;
    reply.status = status;
    return reply;
}

// Each call starts a fresh reader, so lookups do not depend on the order in which tags are asked
// for. An absent tag clears the value and gives false, while a present but empty element gives
// true with an empty value.
bool Take(const std::vector<uint8_t>& content, uint32_t tag, std::vector<uint8_t>& value) {
    Varnock::TlvReader reader(content, false);
    value.clear();
    if (!reader.Find(tag)) return false;
    reader.GetBytes(value);
    return true;
}

// OpenSSL allocates the number because bn starts as null. The result has the minimal big-endian
// length, and a parameter the key lacks gives an empty vector.
std::vector<uint8_t> Param(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::vector<uint8_t> out(bn ? BN_num_bytes(bn) : 0);
    if (bn) BN_bn2bin(bn, out.data());
    BN_clear_free(bn);
    return out;
}

// Takes the exponent before the modulus, both big-endian. The caller owns the returned key, which
// is null when OpenSSL rejects the numbers. The builder refers to n and e until the parameters are
// made, so they are freed only at the end.
EVP_PKEY* PublicKey(const std::vector<uint8_t>& exponent, const std::vector<uint8_t>& modulus) {
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(ctx) <= 0 || EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) <= 0)
        key = nullptr;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(n);
    BN_free(e);
    return key;
}

// The caller owns the returned key, which holds its own reference and so survives the certificate.
// Null means the bytes did not parse. Parsing advances the pointer it is given, hence the local p.
EVP_PKEY* CertificateKey(const std::vector<uint8_t>& der) {
    const uint8_t* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert == nullptr) return nullptr;
    EVP_PKEY* key = X509_get_pubkey(cert);
    X509_free(cert);
    return key;
}

}  // namespace

// Keeps a reference to the items, which must outlive this object. The issuing key is made anew for
// each object, so a certificate verifies only against the instance that signed it.
VaultServerRemote::VaultServerRemote(VaultServerItems& items) : items_(items) {
    issuer_ = EVP_EC_gen("P-256");
}

VaultServerRemote::~VaultServerRemote() {
    EVP_PKEY_free(issuer_);
    for (auto& [value, key] : issued_) EVP_PKEY_free(key);
}

// The handlers capture this object, so it must stay alive for as long as the server may dispatch
// these commands.
void VaultServerRemote::Install(VaultTestServer& server) {
    server.SetHandler(0x55, [this](const VaultTestServer::Request& r) { return KeyData(r.content); });
    server.SetHandler(0x56, [this](const VaultTestServer::Request& r) { return KeyResult(r.content); });
    server.SetHandler(0x57, [this](const VaultTestServer::Request& r) { return TokenSide(r.content); });
    server.SetHandler(0x58, [this](const VaultTestServer::Request& r) { return MasterSide(r.content); });
}

void VaultServerRemote::SetManagementBlocks(const Varnock::TokenId& id, std::vector<uint8_t> blocks) {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_[id] = std::move(blocks);
}

// Each call adds one job behind those already queued for the identifier. An empty list still
// counts as a job: it sends no APDU and is reported applied at once.
void VaultServerRemote::QueueManagement(const Varnock::TokenId& applet_id,
                                        std::vector<std::vector<uint8_t>> apdus) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_[applet_id].emplace_back(apdus.begin(), apdus.end());
}

// A job is counted until its closing answer is made, not merely until its last APDU is sent. With
// two APDUs, the count drops on the third call of ServeQueued, the one that brings the second
// reply.
size_t VaultServerRemote::QueuedJobs() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [id, jobs] : queued_) n += jobs.size();
    return n;
}

std::vector<std::vector<uint8_t>> VaultServerRemote::ServedReplies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return served_replies_;
}

// Runs with mutex_ held and serving_ set. Each call stores the reply to the previous APDU, if one
// came, and hands out the next. When none is left it removes the job and ends the serving.
Reply VaultServerRemote::ServeQueued(const std::vector<uint8_t>& content) {
    auto& jobs = queued_[*serving_];
    std::vector<uint8_t> answer;
    // The opening request of a job has no 06, so nothing is recorded for it.
    if (Take(content, 0x06, answer)) served_replies_.push_back(answer);
    Reply reply;
    if (!jobs.empty() && !jobs.front().empty()) {
        Put(reply.elements, 0x20, jobs.front().front());
        Put(reply.elements, 0x22, std::vector<uint8_t>{0xFF});
        jobs.front().pop_front();
        return reply;
    }
    if (!jobs.empty()) jobs.pop_front();
    // Ends the run after one job; a further job for the same token waits until the token sends its
    // applet identifier again.
    serving_.reset();
    const std::string text = "Queued management applied.";
    Put(reply.elements, 0x21, std::vector<uint8_t>(text.begin(), text.end()));
    Put(reply.elements, 0x22, std::vector<uint8_t>{0});
    return reply;
}

// Empty until a Master has reported. The token's collecting the report does not clear it.
std::optional<std::pair<std::string, uint8_t>> VaultServerRemote::LastReport() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_report_;
}

std::vector<std::string> VaultServerRemote::ProvenRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proven_;
}

void VaultServerRemote::SetImportedKeyBits(int bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    imported_key_bits_ = bits;
}

// Takes mutex_ itself, so it must not be called with the lock held.
int VaultServerRemote::ImportedKeyBits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return imported_key_bits_;
}

// The caller holds the lock, which the wait releases so that the Master's side can queue
// something. An event already queued is returned without waiting. On timeout, started decides the
// answer: a plain status before the exchange is under way, or byte 2 in element 22 once it is.
Reply VaultServerRemote::NextEventFor(std::unique_lock<std::mutex>& lock, int wait_ms, bool started) {
    if (!changed_.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !to_token_.empty(); })) {
        if (!started) return Status(Varnock::kErrorNoMoreFiles);
        Reply reply;
        Put(reply.elements, 0x22, std::vector<uint8_t>{2});
        return reply;
    }
    Event event = std::move(to_token_.front());
    to_token_.pop_front();
    Reply reply;
    // An event without APDU bytes is the report; anything else is relayed with FF, which keeps the
    // exchange going.
    if (!event.apdu.empty()) {
        Put(reply.elements, 0x20, event.apdu);
        Put(reply.elements, 0x22, std::vector<uint8_t>{0xFF});
        return reply;
    }
    Put(reply.elements, 0x21, std::vector<uint8_t>(event.text.begin(), event.text.end()));
    Put(reply.elements, 0x22, Int(event.status));
    // The exchange ends when the token collects the report, not when the Master sends it. Until
    // then the taken request stays in pending_.
    pending_.reset();
    return reply;
}

// The elements present choose the step, and the order of the tests matters. 04 opens a policy
// request, a job being served comes before the Master's relay, and 06 is tested before 07 because
// a card reply carries both.
Reply VaultServerRemote::TokenSide(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> policy_id, digest, applet, stored, answer, card;
    std::unique_lock<std::mutex> lock(mutex_);
    if (Take(content, 0x04, policy_id)) {
        Take(content, 0x05, digest);
        Take(content, 0x08, applet);
        Take(content, 0x09, stored);
        // Repeating a policy the Master has already fetched leaves the running exchange and its
        // queued events alone. Any other request replaces the pending one and drops events meant
        // for the former exchange.
        if (!pending_ || pending_->policy_id != policy_id || !pending_->taken) {
            Pending p;
            p.policy_id = policy_id;
            p.digest = digest;
            // A stored identifier counts as null when it is not five bytes long, or is all 00 or
            // all FF; the applet identifier then names the requester.
            const bool stored_null = stored.size() != 5 || stored == std::vector<uint8_t>(5, 0) ||
                                     stored == std::vector<uint8_t>(5, 0xFF);
            p.requester = stored_null ? applet : stored;
            pending_ = p;
            to_token_.clear();
        }
        Reply reply;
        Put(reply.elements, 0x22, std::vector<uint8_t>{0xFF});
        return reply;
    }
    if (serving_ && (Take(content, 0x06, answer) || Take(content, 0x07, card))) return ServeQueued(content);
    if (Take(content, 0x06, answer)) {
        Take(content, 0x07, card);
        Varnock::TlvReader reader(content, false);
        reader.Find(0x07);
        // Stores the reply for the Master waiting in MasterSide, which can read it once
        // NextEventFor waits or returns and so gives up the lock.
        token_reply_ = std::make_pair(answer, reader.GetInteger());
        changed_.notify_all();
        return NextEventFor(lock, kRelayWaitMs, true);
    }
    if (Take(content, 0x07, card)) return NextEventFor(lock, kStartWaitMs, false);
    std::vector<uint8_t> applet_bytes;
    if (Take(content, 0x08, applet_bytes) && applet_bytes.size() == 5) {
        Varnock::TokenId applet;
        std::copy(applet_bytes.begin(), applet_bytes.end(), applet.bytes.begin());
        auto jobs = queued_.find(applet);
        if (jobs != queued_.end() && !jobs->second.empty()) {
            // Only marks the token as being served; the first APDU goes out on its next request
            // with 07 or 06.
            serving_ = applet;
            Reply reply;
            Put(reply.elements, 0x22, std::vector<uint8_t>{0xFF});
            return reply;
        }
    }
    Reply nothing_queued;
    Put(nothing_queued.elements, 0x22, std::vector<uint8_t>{0});
    return nothing_queued;
}

// Tells four requests apart by their elements: relay an APDU (04), report the end (05 or 06), read
// management blocks (07), or, with none of these, fetch the pending policy.
Reply VaultServerRemote::MasterSide(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> apdu, text, status, token;
    const bool relay = Take(content, 0x04, apdu);
    std::unique_lock<std::mutex> lock(mutex_);
    if (relay) {
        // Cleared before the APDU is queued, so that a reply to an earlier one cannot satisfy the
        // wait below.
        token_reply_.reset();
        to_token_.push_back(Event{apdu, "", 0xFF});
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::milliseconds(kRelayWaitMs),
                               [this] { return token_reply_.has_value(); }))
            return Status(Varnock::kErrorTimeout);
        Reply reply;
        Put(reply.elements, 0x23, token_reply_->first);
        Put(reply.elements, 0x24, Int(token_reply_->second));
        return reply;
    }
    if (Take(content, 0x05, text) || Take(content, 0x06, status)) {
        // Read again because the test above stops at 05 when that is present and then leaves
        // status unfilled.
        Take(content, 0x06, status);
        // Only the last status byte is kept, so 00 05 reports 5; a missing or empty status reports
        // 0.
        last_report_ = std::make_pair(std::string(text.begin(), text.end()),
                                      status.empty() ? uint8_t{0} : status.back());
        to_token_.push_back(Event{{}, last_report_->first, last_report_->second});
        changed_.notify_all();
        return Reply{};
    }
    if (Take(content, 0x07, token)) {
        Varnock::TokenId id{{0, 0, 0, 0, 0}};
        if (token.size() == 5) std::copy(token.begin(), token.end(), id.bytes.begin());
        auto blocks = blocks_.find(id);
        if (blocks == blocks_.end()) return Status(Varnock::kErrorFileNotFound);
        Reply reply;
        Put(reply.elements, 0x21, blocks->second);
        return reply;
    }
    if (!pending_ || pending_->taken) return Status(Varnock::kErrorNoMoreFiles);
    // A request is handed out once; further fetches find nothing until another request is queued.
    pending_->taken = true;
    // Copied so that the lock can be released before calling into items_, since pending_ may
    // change from then on.
    const Pending request = *pending_;
    lock.unlock();
    std::vector<uint8_t> sealed = items_.GetPolicy(request.policy_id).data;
    // The identifier follows the policy data directly: 40 bytes of data and a 6-byte identifier
    // make 46.
    sealed.insert(sealed.end(), request.policy_id.begin(), request.policy_id.end());
    Reply reply;
    Put(reply.elements, 0x20, sealed);
    Put(reply.elements, 0x22, request.digest);
    Put(reply.elements, 0x23, request.requester);
    return reply;
}

// Signs a certificate for the key with the request value as its common name, valid for one hour
// from now. The key stays with the caller.
std::vector<uint8_t> VaultServerRemote::Issue(EVP_PKEY* key, const std::string& value) {
    X509* cert = X509_new();
    // Version numbers are encoded from zero, so 2 means X.509 version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0);
    X509_NAME* issuer = X509_get_issuer_name(cert);
    X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Test key service"), -1, -1, 0);
    X509_set_pubkey(cert, key);
    X509_sign(cert, issuer_, EVP_sha256());
    // The first call only measures the encoding; the second writes it and advances p, which is why
    // der.data() is not passed directly.
    std::vector<uint8_t> der(static_cast<size_t>(i2d_X509(cert, nullptr)));
    uint8_t* p = der.data();
    i2d_X509(cert, &p);
    X509_free(cert);
    return der;
}

// The request value must be 12 bytes. An old certificate (07) takes precedence over a bare public
// key (05 and 06), and with neither the server generates the pair itself. In each case the public
// key is remembered under the value for KeyResult.
Reply VaultServerRemote::KeyData(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> value_bytes, exponent, modulus, old_certificate;
    if (!Take(content, 0x04, value_bytes) || value_bytes.size() != 12)
        return Status(Varnock::kErrorInvalidParameter);
    const std::string value(value_bytes.begin(), value_bytes.end());
    Reply reply;
    EVP_PKEY* key = nullptr;
    if (Take(content, 0x07, old_certificate)) {
        key = CertificateKey(old_certificate);
        if (key == nullptr) return Status(Varnock::kErrorInvalidParameter);
    } else if (Take(content, 0x05, exponent) && Take(content, 0x06, modulus)) {
        key = PublicKey(exponent, modulus);
        if (key == nullptr) return Status(Varnock::kErrorInvalidParameter);
    } else {
        EVP_PKEY* pair = EVP_RSA_gen(static_cast<unsigned>(ImportedKeyBits()));
        Put(reply.elements, 0x20, Issue(pair, value));
        Put(reply.elements, 0x21, Param(pair, OSSL_PKEY_PARAM_RSA_E));
        // This order fixes the tags: 22 the modulus, 23 the private exponent, 24 and 25 the
        // primes, 26 and 27 their exponents, 28 the coefficient.
        const char* parts[] = {OSSL_PKEY_PARAM_RSA_N,           OSSL_PKEY_PARAM_RSA_D,
                               OSSL_PKEY_PARAM_RSA_FACTOR1,     OSSL_PKEY_PARAM_RSA_FACTOR2,
                               OSSL_PKEY_PARAM_RSA_EXPONENT1,   OSSL_PKEY_PARAM_RSA_EXPONENT2,
                               OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
        for (uint32_t i = 0; i < 7; ++i) Put(reply.elements, 0x22 + i, Param(pair, parts[i]));
        // Only the public half is kept, because the pair is freed once its parts are in the reply.
        key = PublicKey(Param(pair, OSSL_PKEY_PARAM_RSA_E), Param(pair, OSSL_PKEY_PARAM_RSA_N));
        EVP_PKEY_free(pair);
        std::lock_guard<std::mutex> lock(mutex_);
        // Frees the key of an earlier request with the same value. For a new value the map
        // supplies null, which EVP_PKEY_free ignores.
        EVP_PKEY_free(issued_[value]);
        issued_[value] = key;
        return reply;
    }
    Put(reply.elements, 0x20, Issue(key, value));
    std::lock_guard<std::mutex> lock(mutex_);
    EVP_PKEY_free(issued_[value]);
    // The map now owns the key, and the destructor frees it.
    issued_[value] = key;
    return reply;
}

// Malformed requests, including an answer and challenge of different lengths, are refused as
// invalid; a wrong key or a failed proof is answered with access denied.
Reply VaultServerRemote::KeyResult(const std::vector<uint8_t>& content) {
    std::vector<uint8_t> value_bytes, certificate, answer, challenge;
    if (!Take(content, 0x04, value_bytes) || !Take(content, 0x05, certificate) ||
        !Take(content, 0x06, answer) || !Take(content, 0x07, challenge) || answer.size() != challenge.size())
        return Status(Varnock::kErrorInvalidParameter);
    const std::string value(value_bytes.begin(), value_bytes.end());
    std::lock_guard<std::mutex> lock(mutex_);
    auto issued = issued_.find(value);
    EVP_PKEY* presented = CertificateKey(certificate);
    // EVP_PKEY_eq also returns zero or negative values for mismatches and errors, so only 1 counts
    // as equal.
    bool ok = issued != issued_.end() && presented != nullptr && EVP_PKEY_eq(issued->second, presented) == 1;
    if (ok) {
        // The answer raised to the public exponent must give the challenge.
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(issued->second, nullptr);
        std::vector<uint8_t> recovered(answer.size());
        size_t n = recovered.size();
        // Without padding the whole block is compared, padding bytes included. The answer must be
        // as long as the modulus, 128 bytes for RSA-1024, or OpenSSL fails and the proof is
        // refused.
        ok = EVP_PKEY_encrypt_init(ctx) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) > 0 &&
             EVP_PKEY_encrypt(ctx, recovered.data(), &n, answer.data(), answer.size()) > 0 &&
             recovered == challenge;
        EVP_PKEY_CTX_free(ctx);
    }
    EVP_PKEY_free(presented);
    if (!ok) return Status(Varnock::kErrorAccessDenied);
    proven_.push_back(value);
    return Reply{};
}

}  // namespace Testkit
