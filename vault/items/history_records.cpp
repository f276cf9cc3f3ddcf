/*
 * Reads history replies into record vectors in one forward pass over their tags. Entries have no
 * end mark: a start tag (20, 29 or 24) opens an entry, the tags after it fill it in, and the next
 * start tag or the end of the reply closes it. The size limit is tested before an entry is begun,
 * so an overlong reply is cut short and still returns 0. Access sessions need a second step,
 * because the token names arrive after the entries that use them.
 */
#include "vault/items/history_records.h"

#include <map>

#include "token/card/tlv.h"
#include "vault/session/command_reply.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr std::string_view kEllipsis = "...";

// A value of another length gives the all-zero identifier; DecodeManagementLog tests the length
// first because it refuses such an entry.
TokenId ReadTokenId(const TlvReader& reader) {
    TokenId id{{0, 0, 0, 0, 0}};
    if (reader.ValueLength() == id.bytes.size())
        std::copy(reader.Value(), reader.Value() + 5, id.bytes.begin());
    return id;
}

void TakeAccessTag(const TlvReader& reader, VaultAccessRecord& record) {
    switch (reader.Tag()) {
        case 0x20:
            record.connection_time = reader.GetInteger();
            break;
        case 0x21:
            record.token = ReadTokenId(reader);
            break;
        case 0x22:
            record.client_address = reader.GetString();
            break;
        case 0x23:
            record.privilege = static_cast<uint8_t>(reader.GetInteger());
            break;
        case 0x24:
            record.vault_name = reader.GetString();
            break;
        case 0x27:
            record.client_version = reader.GetString();
            break;
        case 0x28:
            record.session_id = reader.GetInteger();
            break;
        case 0x2C:
            record.vault_id_text = FormatVaultId(reader.GetInteger());
            break;
        default:
            break;
    }
}

// Leaves record moved from, so the caller has to assign a fresh one before filling it again.
void FinishAccessRecord(VaultAccessRecord& record, std::vector<VaultAccessRecord>& records) {
    if (record.vault_name.empty()) record.vault_name = "N/A";
    if (record.client_version.empty()) record.client_version = "N/A";
    records.push_back(std::move(record));
}

// The "..." is not part of the encrypted text: it is cut off before decrypting and put back after.
// When decrypting fails the result is "Unknown" without the dots.
std::string DecryptedPath(const std::string& stored, const PathDecryptor& decrypt) {
    const bool elided = stored.compare(0, kEllipsis.size(), kEllipsis) == 0;
    std::string plain;
    if (decrypt(elided ? stored.substr(kEllipsis.size()) : stored, plain) != 0) return "Unknown";
    return elided ? std::string(kEllipsis) + plain : plain;
}

}  // namespace

int DecodeAccessSessions(const std::vector<uint8_t>& reply, std::vector<VaultAccessRecord>& records) {
    records.clear();
    TlvReader reader;
    if (!EnterReply(reply, kCommandAccessHistory, reader)) return kErrorGenFailure;

    // Access entries run from a 20 to the next 20 or 25; the name entries
    // follow, each from a 25 to the next.
    std::map<TokenId, std::string> names;
    bool in_entry = false;  // taking the tags of a listed access entry
    bool in_names = false;  // past the first 25
    TokenId name_id;
    VaultAccessRecord record;
    while (reader.Next()) {
        const uint32_t tag = reader.Tag();
        if (tag == 0x25) {
            if (in_entry) FinishAccessRecord(record, records);
            in_entry = false;
            in_names = true;
            name_id = ReadTokenId(reader);
            // A 25 with no 26 after it leaves an empty name, which differs from the "Unknown" of a
            // token with no name entry.
            names[name_id].clear();
            continue;
        }
        // From the first 25 on, a 20 no longer opens an entry.
        if (in_names) {
            if (tag == 0x26) names[name_id] = reader.GetString();
            continue;
        }
        if (tag == 0x20) {
            if (in_entry) FinishAccessRecord(record, records);
            // The entry just closed is already counted: with 999 stored and one open, the next 20
            // stores number 1000 and opens nothing. Reading goes on all the same, since the names
            // are still to come.
            in_entry = records.size() < kMaxAccessRecords;
            record = VaultAccessRecord{};
        }
        if (in_entry) TakeAccessTag(reader, record);
    }
    if (in_entry) FinishAccessRecord(record, records);

    for (VaultAccessRecord& r : records) {
        auto found = names.find(r.token);
        r.token_name = found != names.end() ? found->second : "Unknown";
    }
    return 0;
}

int DecodeSessionActions(const std::vector<uint8_t>& reply, const PathDecryptor& decrypt,
                         std::vector<SessionActionRecord>& actions) {
    actions.clear();
    TlvReader reader;
    if (!EnterReply(reply, kCommandAccessHistory, reader)) return kErrorGenFailure;
    bool in_entry = false;
    while (reader.Next()) {
        const uint32_t tag = reader.Tag();
        if (tag == 0x29) {
            in_entry = actions.size() < kMaxSessionActions;
            // Later tags could only fill further actions, so the pass can end here.
            if (!in_entry) break;
            actions.emplace_back();
            actions.back().action_code = static_cast<int32_t>(reader.GetInteger());
            continue;
        }
        if (!in_entry) continue;
        if (tag == 0x2A) actions.back().path = DecryptedPath(reader.GetString(), decrypt);
        if (tag == 0x2B) actions.back().time = reader.GetInteger();
    }
    return 0;
}

int DecodeManagementLog(const std::vector<uint8_t>& reply, std::vector<ManagementLogEntry>& entries) {
    entries.clear();
    TlvReader reader;
    if (!EnterReply(reply, kCommandManagementLog, reader)) return kErrorGenFailure;
    // A reply with no 24 is an empty log and counts as success. Otherwise the reader now stands on
    // the first 24, where the loop below expects it.
    if (!reader.Find(0x24)) return 0;
    while (entries.size() < kMaxManagementLogEntries) {
        ManagementLogEntry entry;
        entry.time = reader.GetInteger();
        bool more = false;
        // Stops with more true on the next 24, whose value the next round reads as its time, or
        // with more false at the end of the reply.
        while ((more = reader.Next()) && reader.Tag() != 0x24) {
            switch (reader.Tag()) {
                case 0x20:
                    if (reader.ValueLength() != entry.policy_id.size()) return kErrorInvalidParameter;
                    std::copy(reader.Value(), reader.Value() + 6, entry.policy_id.begin());
                    break;
                case 0x21:
                    entry.name = reader.GetString();
                    break;
                case 0x22:
                    if (reader.ValueLength() != entry.token.bytes.size()) return kErrorInvalidParameter;
                    entry.token = ReadTokenId(reader);
                    break;
                case 0x23:
                    entry.address = reader.GetString();
                    break;
                default:
                    break;
            }
        }
        entries.push_back(std::move(entry));
        if (!more) break;
    }
    return 0;
}

}  // namespace Varnock
