// The three histories the server keeps: access sessions (command 48), the
// file actions of one session (48 with a session identifier) and the
// remote-management log (59), and how their replies are read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "token/token_id.h"
#include "vault/items/item_ids.h"
#include "vault/items/session_actions.h"

namespace Varnock {

inline constexpr uint8_t kCommandAccessHistory = 0x48;
inline constexpr uint8_t kCommandManagementLog = 0x59;
inline constexpr size_t kMaxAccessRecords = 1000;
inline constexpr size_t kMaxSessionActions = 1000;
inline constexpr size_t kMaxManagementLogEntries = 500;

struct VaultAccessRecord {
    uint64_t session_id = 0;
    uint64_t connection_time = 0;
    TokenId token{{0, 0, 0, 0, 0}};
    std::string client_address;
    uint8_t privilege = 0;  // as sent; screens read '0', '1', '2' and anything else as manager
    std::string token_name;
    std::string vault_name;
    std::string vault_id_text;
    std::string client_version;
};

struct ManagementLogEntry {
    ItemId policy_id{};
    TokenId token{{0, 0, 0, 0, 0}};
    std::string address;
    std::string name;
    uint64_t time = 0;
};

// Reads a stored path into its plain form; 0 or a status.
using PathDecryptor = std::function<int(const std::string& stored, std::string& plain)>;

// The access entries (at most 1000) with the token names of the name entries.
// 31 without a 48 object.
int DecodeAccessSessions(const std::vector<uint8_t>& reply, std::vector<VaultAccessRecord>& records);
// The raw file actions (at most 1000), each path read through `decrypt`
// ("..." in front kept; a path that does not decrypt reads "Unknown"). 31
// without a 48 object.
int DecodeSessionActions(const std::vector<uint8_t>& reply, const PathDecryptor& decrypt,
                         std::vector<SessionActionRecord>& actions);
// At most 500 entries. 31 without a 59 object; 87 for an entry whose policy
// identifier is not 6 bytes or whose token identifier is not 5, keeping the
// entries before it.
int DecodeManagementLog(const std::vector<uint8_t>& reply, std::vector<ManagementLogEntry>& entries);

}  // namespace Varnock
