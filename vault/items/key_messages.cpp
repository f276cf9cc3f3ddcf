/*
 * Reads and writes the vault key messages and derives access lists from their member entries.
 * Decoding yields a key record, a key mode and six-byte member entries. Depending on who keeps the
 * list, ServerHeldAccessList filters those entries alone, or RecordAccessList matches them against
 * the groups of the record. For the way back, AccessListToSend produces the entries that
 * EncodePutVaultKeys can carry. The list functions work only on their arguments.
 */
#include "vault/items/key_messages.h"

#include <algorithm>

#include "vault/session/command_reply.h"
#include "vault/items/item_ids.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kKeyRequestReserve = 320;

}  // namespace

TlvBuffer EncodeGetVaultKeys() {
    TlvBuffer request(kKeyRequestReserve);
    request.Enclose(kCommandGetVaultKeys);
    return request;
}

int DecodeGetVaultKeys(const std::vector<uint8_t>& reply, size_t record_capacity, VaultKeys& keys) {
    keys = VaultKeys{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandGetVaultKeys, reader)) return kErrorGenFailure;
    // Elements are taken in the order they come, because tag 22 repeats once per member. Unknown
    // tags are passed over.
    while (reader.Next()) {
        switch (reader.Tag()) {
            case 0x20:
                keys.stored_id = reader.GetInteger();
                break;
            case 0x21:
                // With a capacity of 100, a 120-byte element keeps its first 100 bytes and
                // decoding goes on without an error.
                keys.record.assign(reader.Value(),
                                   reader.Value() + std::min(reader.ValueLength(), record_capacity));
                break;
            case 0x22:
                // Five identifier bytes are followed by the privilege: 11 22 33 44 55 02 is token
                // 11 22 33 44 55 with read and write. Entries of other lengths are dropped.
                if (reader.ValueLength() == 6) {
                    MemberEntryBytes entry;
                    std::copy(reader.Value(), reader.Value() + 5, entry.id.bytes.begin());
                    entry.privilege = reader.Value()[5];
                    keys.members.push_back(entry);
                }
                break;
            case 0x23:
                keys.key_mode = static_cast<uint8_t>(reader.GetInteger());
                break;
            default:
                break;
        }
    }
    return 0;
}

TlvBuffer EncodePutVaultKeys(uint64_t current_id, uint64_t check_id, uint64_t stored_id,
                             const std::vector<uint8_t>& record,
                             const std::vector<MemberEntryBytes>* members) {
    TlvBuffer request(kKeyRequestReserve + record.size());
    request.AppendInteger(0x03, current_id);
    request.AppendInteger(0x04, check_id);
    request.AppendInteger(0x05, stored_id);
    request.AppendBytes(0x06, record);
    if (members != nullptr) {
        for (const MemberEntryBytes& m : *members) {
            uint8_t bytes[6];
            std::copy(m.id.bytes.begin(), m.id.bytes.end(), bytes);
            bytes[5] = m.privilege;
            request.AppendBytes(0x07, bytes, sizeof bytes);
        }
    }
    request.Enclose(kCommandPutVaultKeys);
    return request;
}

// One pass serves both outputs. Managed groups can only enter the list, while other entries can
// supply the owner, and of those only "Everyone" is listed. Individual tokens therefore never
// appear in `list`.
void ServerHeldAccessList(const std::vector<MemberEntryBytes>& members, std::vector<MemberEntryBytes>& list,
                          TokenId* owner) {
    list.clear();
    const TokenId null_id{{0, 0, 0, 0, 0}};
    if (owner != nullptr) *owner = null_id;
    bool have_owner = false;
    for (const MemberEntryBytes& m : members) {
        if (IsManagedGroupId(m.id)) {
            if (m.privilege != kPrivilegeNone) list.push_back(m);
            continue;
        }
        if (owner != nullptr && m.privilege == kPrivilegeManager) {
            // `have_owner` keeps the null starting value out of the comparison. With manager keys
            // 9, 4 and 7 in that order, 9 is taken, 4 replaces it and 7 changes nothing.
            if (!have_owner || TokenIdToKey(m.id) < TokenIdToKey(*owner)) *owner = m.id;
            have_owner = true;
        }
        if (m.id == kEveryoneGroupId && m.privilege != kPrivilegeNone) list.push_back(m);
    }
}

void RecordAccessList(const std::vector<TokenId>& record_groups, const std::vector<MemberEntryBytes>& members,
                      std::vector<MemberEntryBytes>& list) {
    list.clear();
    for (const TokenId& group : record_groups) {
        // Read and write is the starting value, kept when no member entry names the group. The
        // first matching entry decides, so later duplicates are ignored, and one with privilege 0
        // removes the group from the result.
        MemberEntryBytes entry{group, kPrivilegeReadWrite};
        for (const MemberEntryBytes& m : members) {
            if (m.id == group) {
                entry.privilege = m.privilege;
                break;
            }
        }
        if (entry.privilege != kPrivilegeNone) list.push_back(entry);
    }
}

std::vector<MemberEntryBytes> AccessListToSend(const TokenId& owner,
                                               const std::vector<MemberEntryBytes>& entries,
                                               bool server_list) {
    std::vector<MemberEntryBytes> sent{{owner, kPrivilegeManager}};
    for (const MemberEntryBytes& e : entries) {
        if (e.privilege != kPrivilegeNone) sent.push_back(e);
    }
    // Added after the loop, whose filter would drop an entry without a privilege. It is thus the
    // only entry with privilege 0 that can be in the result.
    if (server_list) sent.push_back(MemberEntryBytes{});
    return sent;
}

// Counts back from the end, so zeros inside the record stay: 05 00 07 00 00 has length 3. An empty
// or all-zero buffer gives 0.
size_t RecordLength(const std::vector<uint8_t>& record) {
    size_t n = record.size();
    while (n > 0 && record[n - 1] == 0) --n;
    return n;
}

}  // namespace Varnock
