// The vault test server's meeting point for remote management (57 from the
// token's side, 58 from the Master's side) and its service for RSA key
// requests (55, 56).
//
// Behaviour chosen where the protocol leaves the server open:
// - One pending policy request at a time. A token's 57 with 04 queues it and
//   is answered "continue"; its 57 with 07 (and no 06) waits up to two
//   seconds for the Master: the first APDU or the Master's report comes back,
//   or status 18 when the Master has not acted yet.
// - A Master's 58 without 04-07 fetches the pending request (20: the stored
//   policy data and the policy identifier, 22: the requester's pass-phrase
//   digest, 23: the requester's stored identifier, or its applet identifier
//   when that is null), 18 when none is pending. 58 with 04 relays one APDU
//   and waits up to ten seconds for the token's reply (23, and 24 the card
//   result). 58 with 05 and 06 is the report that ends the exchange. 58 with
//   07 answers the configured management blocks of that token (21), or 2.
// - ServeRemoteManagement finds what QueueManagement queued for the token's
//   applet identifier: one job per opening, its APDUs sent one after another
//   (each reply kept), then reported applied. With nothing queued its first
//   57 is answered with status byte 0.
// - 55 issues certificates signed by a key of the server: for a generated
//   key (05, 06), a renewed certificate (07, same public key), or an imported
//   key the server makes itself (RSA-1024 unless set, all parts). 56 answers 0 only when
//   the certificate's key is the one issued for that request value and the
//   answer, raised to the public exponent, gives back the challenge; 5
//   otherwise.
#pragma once

#include <openssl/evp.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/vault_server_items.h"
#include "testkit/vault_test_server.h"

namespace Testkit {

class VaultServerRemote {
public:
    explicit VaultServerRemote(VaultServerItems& items);
    ~VaultServerRemote();
    VaultServerRemote(const VaultServerRemote&) = delete;
    VaultServerRemote& operator=(const VaultServerRemote&) = delete;

    void Install(VaultTestServer& server);
    void SetManagementBlocks(const Varnock::TokenId& id, std::vector<uint8_t> blocks);
    // One job of queued management for the token with that applet identifier.
    void QueueManagement(const Varnock::TokenId& applet_id, std::vector<std::vector<uint8_t>> apdus);
    size_t QueuedJobs();
    // The token's replies to served APDUs (data and status word), oldest first.
    std::vector<std::vector<uint8_t>> ServedReplies();

    // What the token holder was told at the end, and the key results seen.
    std::optional<std::pair<std::string, uint8_t>> LastReport();
    std::vector<std::string> ProvenRequests();  // request values whose proof checked
    // The size of the RSA keys made for import requests (1024 unless set).
    void SetImportedKeyBits(int bits);

private:
    using Reply = VaultTestServer::Reply;
    struct Event {
        std::vector<uint8_t> apdu;  // empty: a report
        std::string text;
        uint8_t status = 0;
    };
    Reply TokenSide(const std::vector<uint8_t>& content);
    Reply ServeQueued(const std::vector<uint8_t>& content);
    Reply MasterSide(const std::vector<uint8_t>& content);
    Reply KeyData(const std::vector<uint8_t>& content);
    Reply KeyResult(const std::vector<uint8_t>& content);
    Reply NextEventFor(std::unique_lock<std::mutex>& lock, int wait_ms, bool started);
    std::vector<uint8_t> Issue(EVP_PKEY* key, const std::string& value);
    int ImportedKeyBits();

    VaultServerItems& items_;
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Pending {
        std::vector<uint8_t> policy_id, digest, requester;
        bool taken = false;
    };
    std::optional<Pending> pending_;
    std::deque<Event> to_token_;
    std::optional<std::pair<std::vector<uint8_t>, uint64_t>> token_reply_;
    std::optional<std::pair<std::string, uint8_t>> last_report_;
    std::map<Varnock::TokenId, std::vector<uint8_t>> blocks_;
    std::map<Varnock::TokenId, std::deque<std::deque<std::vector<uint8_t>>>> queued_;
    std::optional<Varnock::TokenId> serving_;  // the token whose job runs
    std::vector<std::vector<uint8_t>> served_replies_;
    EVP_PKEY* issuer_ = nullptr;
    std::map<std::string, EVP_PKEY*> issued_;  // request value -> certified public key
    std::vector<std::string> proven_;
    int imported_key_bits_ = 1024;
};

}  // namespace Testkit
