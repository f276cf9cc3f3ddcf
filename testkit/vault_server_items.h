// The vault test server's items, vault keys, policies, vault information and
// histories (commands 44-4D and 59), kept in memory for tests.
//
// Behaviour chosen where the protocol leaves the server open:
// - One open vault for the whole server: the last 47 with flag 0 opens it
//   (tests drive one client at a time through these commands).
// - 45 answers 156 while an open vault of key mode 0 has no key record; 46
//   stores what it is sent (key-check identifier, stored identifier, record,
//   member entries) without checking 03, which tests read from Requests().
// - 44 lists every vault and brand group for any token; 49 with a 5-byte
//   identifier lists the configured members of that identifier, 2 for one
//   without any; 49 with a policy identifier answers its name and data.
// - 4A with 03 00 00 00 00 00 creates a policy and hands out 03 00 00 00 00 n
//   (n counting from 1); tied to a login service, 49 lists the policy among
//   the members of the token that created it (after its configured ones);
//   a 5-byte identifier that is not a known token or group answers 2; every
//   save is kept in Saves(). With policy identifiers withheld, a policy's
//   save answers without the identifier (element 20). A policy saved with a
//   token is kept as the token's queued change (49 with 00 and the token's
//   identifier reads it).
// - 48 and 59 answer canned histories of the configured length (59: a
//   policy's entry and a queued change's in turn, twelve hours apart), or
//   for 48 the access records given; 48 with a session answers the given
//   actions, or the status given for them.
// - A vault whose writes are refused (a token without management rights)
//   answers 5 to 4D and 46.
// - Tied to a login service (UseLogins): an identifier with an association
//   there is known to 4A, and 44 for an identifier answers 5 unless the
//   connection has logged in as it (a group's view needs the group's login)
//   or as a Master (which reads the views of the tokens it manages).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testkit/vault_test_server.h"
#include "token/token_id.h"

namespace Testkit {

class ServerHistory;
class TokenLoginService;

class VaultServerItems {
public:
    struct Vault {
        std::string name;
        std::string description;
        uint64_t kind_code = 2;
        uint8_t key_mode = 0;
        std::string server_address;  // 47's element 21 when not empty
        uint64_t capacity = 1 << 20;
        uint64_t free_space = 1 << 19;
        // Key material as 46 stored it.
        uint64_t check_id = 0;
        uint64_t stored_id = 0;
        std::vector<uint8_t> record;
        std::vector<uint8_t> members;  // 6-byte entries, concatenated
        bool refuse_writes = false;    // 4D and 46 answer 5
    };
    // One access session as 48 lists it.
    struct AccessRecord {
        uint64_t time = 0;
        uint64_t session = 0;
        Varnock::TokenId token{{0, 0, 0, 0, 0}};
        std::string address;
        uint8_t privilege = '2';
        std::string token_name;
        std::string vault_name;     // not sent when empty
        uint64_t vault_number = 0;  // not sent when 0
        std::string client_version;  // not sent when empty
    };
    // One logged file action.
    struct Action {
        int code = 0;
        std::string path;  // as stored
        uint64_t time = 0;
    };
    struct Member {
        std::vector<uint8_t> id;  // 5 or 6 bytes as sent
        std::string name;
        std::vector<uint8_t> extra;  // further encoded elements of the entry
    };
    struct Policy {
        std::string name;
        std::vector<uint8_t> data;
        std::optional<Varnock::TokenId> owner;  // the token that created it
    };
    // The fields of one 4A request.
    struct Save {
        std::vector<uint8_t> id;
        std::map<uint8_t, std::vector<std::vector<uint8_t>>> elements;  // tag -> values in order
    };

    // Installs the handlers on the server.
    void Install(VaultTestServer& server);

    // Configuration and inspection, safe while the server runs.
    void AddVault(uint64_t number, Vault vault);
    void AddBrandGroup(const Varnock::TokenId& id, const std::string& name);
    void AddMember(const Varnock::TokenId& of, Member member);
    void AddKnownId(const Varnock::TokenId& id);
    // The logins that known identifiers and vault lists depend on; it must
    // outlive the server's connections.
    void UseLogins(TokenLoginService* logins);
    void SetHistoryLengths(size_t access_sessions, size_t management_log);
    // Records vault openings (47) and saves (4A) there, and answers the
    // access histories (48 without a session) and the management log (59)
    // from it instead of the canned ones; it must outlive the server.
    void UseHistory(ServerHistory* history);
    // Whether the answer to a policy's save names the policy (default true).
    void HandOutPolicyIds(bool hand_out);
    void SetSessionActions(std::vector<std::pair<int, std::string>> actions);  // code, stored path
    void SetTimedSessionActions(std::vector<Action> actions);
    // Non-zero: 48 with a session answers this status.
    void SetSessionActionsStatus(uint32_t status);
    // Non-zero: 48 without a session answers this status.
    void SetAccessSessionsStatus(uint32_t status);
    // Replaces the canned access sessions.
    void SetAccessRecords(std::vector<AccessRecord> records);
    Vault GetVault(uint64_t number);
    Policy GetPolicy(const std::vector<uint8_t>& id);
    std::vector<Save> Saves();

private:
    using Reply = VaultTestServer::Reply;
    Reply VaultList(const VaultTestServer::Request& request);
    Reply Members(const std::vector<uint8_t>& content);
    Reply Properties(const VaultTestServer::Request& request);
    Reply ReadKeys();
    Reply StoreKeys(const std::vector<uint8_t>& content);
    Reply SaveItem(const VaultTestServer::Request& request);
    Reply VaultInfo(const std::vector<uint8_t>& content);
    Reply SetVaultInfo(const std::vector<uint8_t>& content);
    Reply AccessHistory(const std::vector<uint8_t>& content);
    Reply RecordedHistory(const std::vector<uint8_t>& content);
    Reply ManagementLog();

    std::mutex mutex_;
    std::map<uint64_t, Vault> vaults_;
    std::map<uint64_t, std::string> brand_groups_;
    std::map<Varnock::TokenId, std::vector<Member>> members_;
    std::set<Varnock::TokenId> known_;
    TokenLoginService* logins_ = nullptr;
    ServerHistory* history_ = nullptr;
    std::map<std::vector<uint8_t>, Policy> policies_;
    std::vector<Save> saves_;
    uint64_t open_vault_ = 0;
    uint8_t next_policy_ = 1;
    bool hand_out_policy_ids_ = true;
    size_t access_sessions_ = 0;
    size_t management_log_ = 0;
    std::vector<Action> actions_;
    uint32_t actions_status_ = 0;
    uint32_t sessions_status_ = 0;
    bool given_records_ = false;
    std::vector<AccessRecord> access_records_;
};

}  // namespace Testkit
