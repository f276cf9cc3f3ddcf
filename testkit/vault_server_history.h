// What a vault server remembers of its clients, as a real one does: each
// USB-token login, vault opening and management save, for the access
// histories (48) and the management log (59) that VaultServerItems answers
// once it is given one (UseHistory), in place of its canned histories.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/vault_server_items.h"
#include "token/token_id.h"

namespace Testkit {

class ServerHistory {
public:
    // One management log entry.
    struct LogEntry {
        uint64_t time = 0;
        std::vector<uint8_t> item;                // 6 bytes: a policy's or a token's (00 and its identifier)
        Varnock::TokenId token{{0, 0, 0, 0, 0}};  // who did it
        std::string name;
    };

    // The name shown beside a token's identifier.
    void NameToken(const Varnock::TokenId& id, const std::string& name);
    // A token's own login on a connection: a session of its access history.
    void RecordLogin(uint64_t connection, const Varnock::TokenId& token);
    // The connection's token opened a vault: a session of the vault's history.
    void RecordOpening(uint64_t connection, uint64_t vault, const std::string& vault_name);
    // The connection's token saved a policy or a token's change; `name` is
    // the policy's, or empty for a token (its own name is used).
    void RecordManagement(uint64_t connection, const std::vector<uint8_t>& item, const std::string& name);

    // A token's sessions, or with no token those that opened `vault`.
    std::vector<VaultServerItems::AccessRecord> Sessions(const Varnock::TokenId* token, uint64_t vault);
    std::vector<LogEntry> Log();

private:
    // The connection's token, with its name; false for a connection without a login.
    bool Who(uint64_t connection, VaultServerItems::AccessRecord& record);

    std::mutex mutex_;
    std::map<uint64_t, Varnock::TokenId> logins_;  // connection -> its token
    std::map<Varnock::TokenId, std::string> names_;
    std::vector<VaultServerItems::AccessRecord> sessions_;
    std::vector<LogEntry> log_;
    uint64_t nextSession_ = 1;
};

}  // namespace Testkit
