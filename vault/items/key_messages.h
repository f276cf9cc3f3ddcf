// The vault key commands (45 read the open vault's key material, 46 store
// it) and the rules that turn their member entries into an access list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "token/features/login_records.h"
#include "token/card/tlv.h"
#include "token/token_id.h"

namespace Varnock {

inline constexpr uint8_t kCommandGetVaultKeys = 0x45;
inline constexpr uint8_t kCommandPutVaultKeys = 0x46;
// Status of 45 while the vault has no key yet.
inline constexpr int kStatusNoVaultKey = 156;

enum VaultKeyMode : uint8_t {
    kKeyModeRecord = 0,      // a vault key record that tokens open
    kKeyModeServerList = 1,  // no key; the server keeps the access list (unencrypted share)
    kKeyModeKeyless = 2,     // no key of the client's; the list cannot be edited here
};

enum VaultPrivilege : uint8_t {
    kPrivilegeNone = 0,
    kPrivilegeReadOnly = 1,
    kPrivilegeReadWrite = 2,
    kPrivilegeManager = 3,
};

// A token or group identifier and its privilege (6 bytes on the wire).
struct MemberEntryBytes {
    TokenId id{{0, 0, 0, 0, 0}};
    uint8_t privilege = 0;
    bool operator==(const MemberEntryBytes&) const = default;
};

struct VaultKeys {
    uint64_t stored_id = 0;
    std::vector<uint8_t> record;  // at most kVaultKeyRecordSize bytes
    std::vector<MemberEntryBytes> members;
    uint8_t key_mode = 0;
};

TlvBuffer EncodeGetVaultKeys();
// 31 without a 45 object. Records longer than `record_capacity` are cut.
int DecodeGetVaultKeys(const std::vector<uint8_t>& reply, size_t record_capacity, VaultKeys& keys);
TlvBuffer EncodePutVaultKeys(uint64_t current_id, uint64_t check_id, uint64_t stored_id,
                             const std::vector<uint8_t>& record,
                             const std::vector<MemberEntryBytes>* members);

// The access list of a vault whose server keeps it (key mode 1): token
// groups and "Everyone" with a privilege; the owner is the manager entry
// (not a group) with the smallest identifier, null when none.
void ServerHeldAccessList(const std::vector<MemberEntryBytes>& members, std::vector<MemberEntryBytes>& list,
                          TokenId* owner);
// The access list of a vault key record: each group of the record with the
// privilege of its member entry (2 when none); groups at privilege 0 left out.
void RecordAccessList(const std::vector<TokenId>& record_groups, const std::vector<MemberEntryBytes>& members,
                      std::vector<MemberEntryBytes>& list);
// The entries sent with a new access list: the owner as manager, then every
// entry with a privilege in the caller's order, and for a server-kept list a
// closing entry of six zero bytes.
std::vector<MemberEntryBytes> AccessListToSend(const TokenId& owner,
                                               const std::vector<MemberEntryBytes>& entries,
                                               bool server_list);
// The record's length: its buffer without trailing zero bytes.
size_t RecordLength(const std::vector<uint8_t>& record);

}  // namespace Varnock
