// Listing a token's vault view (commands 44 and 49) and opening a vault (47).
#include <algorithm>

#include "vault/session/command_reply.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

constexpr size_t kListReserve = 1088;
constexpr uint8_t kCommandItemProperties = 0x47;
const TokenId kZeroId{{0, 0, 0, 0, 0}};

}  // namespace

// Only a call with an unopened pager asks the server; later calls read on in the reply the pager
// keeps. Handing in a fresh ItemPager therefore starts the list again, which ListItemsUnlocked
// uses after a group login.
int VaultClient::NextVaultItem(const TokenId* token_id, ItemPager& pager, VaultListEntry& entry) {
    if (!pager.Opened()) {
        TlvBuffer request(kListReserve);
        if (token_id != nullptr && *token_id != kZeroId)
            request.AppendBytes(0x04, token_id->bytes.data(), token_id->bytes.size());
        request.AppendInteger(0x05, 3);
        request.Enclose(kCommandVaultList);
        std::vector<uint8_t> reply;
        if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
        if (int rc = pager.Open(std::move(reply), kCommandVaultList); rc != 0) return rc;
    }
    return pager.NextVaultEntry(entry);
}

int VaultClient::NextGroupMember(const TokenId& token_id, uint8_t flag, ItemPager& pager,
                                 MemberEntry& entry) {
    if (!pager.Opened()) {
        TlvBuffer request(kListReserve);
        request.AppendBytes(0x04, token_id.bytes.data(), token_id.bytes.size());
        if (flag != 0) request.AppendInteger(0x05, flag);
        request.Enclose(kCommandManagedMembers);
        std::vector<uint8_t> reply;
        if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
        if (int rc = pager.Open(std::move(reply), kCommandManagedMembers); rc != 0) return rc;
    }
    return pager.NextMemberEntry(entry);
}

int VaultClient::ListItems(VaultToken& token, std::vector<VaultItem>& items, const std::string& id_text,
                           uint8_t flag, bool* options_present) {
    StateLockGuard guard(SessionLock());
    return ListItemsUnlocked(token, items, id_text, flag, options_present);
}

// Builds the list in up to three parts: the managed members for a Master or GrandMaster, the vault
// entries, and the token's own groups when no identifier was given. In both paging loops
// kErrorFileNotFound is the normal end of a list; another error that a group login does not cure
// is returned, with the items read so far left in the vector.
int VaultClient::ListItemsUnlocked(VaultToken& token, std::vector<VaultItem>& items,
                                   const std::string& id_text, uint8_t flag, bool* options_present) {
    items.clear();
    if (options_present != nullptr) *options_present = false;
    VaultTokenInfo info;
    const bool given = !id_text.empty();
    // A failure here is not returned: the listing goes on without a group login and without own
    // groups.
    if (token.GetInfo(given ? kInfoBasic : kInfoGroups, info) != 0) info.valid = false;

    const bool full_id = id_text.size() == kTokenIdTextLength;
    // Text of 14 characters, such as "01-02-03-04-05", is read as the identifier to list. Other
    // text falls back to the token's stored identifier, or to zeros without valid info, in which
    // case NextVaultItem sends no identifier.
    TokenId listed = full_id ? ParseTokenId(id_text) : info.valid ? info.stored_id : kZeroId;
    const int kind = ClassifyTokenId(listed);
    const bool group_login_allowed = info.valid && full_id && kind != kTokenKindF0Range;
    if (listed == kEveryoneGroupId) return kErrorAccessDenied;
    bool group_login_tried = false;
    if (info.kind == kTokenKindOrdinary && group_login_allowed) {
        GroupLoginStep(token, listed);  // its result is not checked
        group_login_tried = true;
    }
    // A refusal is answered by one group login and one restart.
    auto retry_after_refusal = [&](int rc) {
        if (rc != kErrorAccessDenied || !group_login_allowed || group_login_tried) return false;
        // Set before the login so that a failed one is not tried again; both loops share the flag,
        // so one listing makes at most one group login.
        group_login_tried = true;
        return GroupLoginStep(token, listed) == 0;
    };

    std::vector<TokenGroup> own_groups = info.groups;
    const bool is_master = info.kind == kTokenKindMaster || info.kind == kTokenKindGrandMaster;
    if (is_master && kind != kTokenKindF0Range) {
        const size_t first = items.size();
        ItemPager pager;
        while (true) {
            MemberEntry entry;
            int rc = NextGroupMember(listed, flag, pager, entry);
            if (rc == kErrorFileNotFound) break;
            if (rc != 0) {
                if (retry_after_refusal(rc)) {
                    // The restarted list begins at its first entry, so what this loop added is
                    // removed to avoid duplicates.
                    items.resize(first);
                    pager = ItemPager();
                    continue;
                }
                return rc;
            }
            if (entry.option_present && options_present != nullptr) *options_present = true;
            bool managed_group = false;
            items.push_back(MemberItemFromEntry(entry, &managed_group));
            if (managed_group) {
                // A managed group already listed as a member is struck from the token's own
                // groups, or the last step could list it again.
                const int at = FindGroup(own_groups, ItemIdToken(entry.id));
                if (at >= 0) own_groups.erase(own_groups.begin() + at);
            }
        }
    }

    // Taken anew so that a restart here drops vault entries only and keeps the members listed
    // above.
    const size_t first = items.size();
    ItemPager pager;
    while (true) {
        VaultListEntry entry;
        int rc = NextVaultItem(&listed, pager, entry);
        if (rc == kErrorFileNotFound) break;
        if (rc != 0) {
            if (retry_after_refusal(rc)) {
                items.resize(first);
                pager = ItemPager();
                continue;
            }
            return rc;
        }
        items.push_back(VaultItemFromEntry(entry));
    }

    if (!given && info.valid) {
        for (const TokenGroup& group : own_groups) {
            if (group.id != kEveryoneGroupId) items.push_back(OwnGroupItem(group));
        }
    }
    return 0;
}

int VaultClient::GetItemProperties(const std::string& vault_id_text, std::vector<TokenId>& members,
                                   uint8_t flag, std::string* server_address, uint8_t* key_mode) {
    // Outputs are reset before anything can fail, so an early return leaves no values from an
    // earlier call.
    members.clear();
    if (server_address != nullptr) server_address->clear();
    if (key_mode != nullptr) *key_mode = 0;
    if (!IsVaultIdText(vault_id_text)) return kErrorFileNotFound;
    TlvBuffer request(kListReserve);
    request.AppendInteger(0x04, ParseVaultId(vault_id_text));
    request.AppendInteger(0x05, flag);
    request.Enclose(kCommandItemProperties);
    std::vector<uint8_t> reply;
    if (int rc = Transact(request, reply, kReplyTimeoutMs); rc != 0) return rc;
    TlvReader reader;
    if (!EnterReply(reply, kCommandItemProperties, reader)) return 0;
    while (reader.Next()) {
        // The length test keeps the five-byte copy inside the value; members of other lengths are
        // skipped.
        if (reader.Tag() == 0x20 && reader.ValueLength() == 5) {
            TokenId id;
            std::copy(reader.Value(), reader.Value() + 5, id.bytes.begin());
            members.push_back(id);
        } else if (reader.Tag() == 0x21 && server_address != nullptr) {
            *server_address = reader.GetString();
        } else if (reader.Tag() == 0x22 && key_mode != nullptr) {
            *key_mode = static_cast<uint8_t>(reader.GetInteger());
        }
    }
    return 0;
}

int VaultClient::OpenVault(VaultToken& token, const std::string& vault_id_text) {
    StateLockGuard guard(SessionLock());
    return OpenVaultUnlocked(token, vault_id_text);
}

// Works in two rounds. If the token has an applet identifier, a first query (flag 1) gives an
// address to move to and the members, from which one group login is chosen. A second query (flag
// 0) gives the key mode, again with a possible move, and the vault key is loaded with it.
int VaultClient::OpenVaultUnlocked(VaultToken& token, const std::string& vault_id_text) {
    // Nothing of the vault open before stays: a failed open leaves none open.
    SetOpenVault("");
    ResetVaultKey();
    SetAccessMode(0);
    // Undoes what a partial open may have set. The open vault's identifier needs no reset, as it
    // stays empty until the key has loaded.
    auto fail = [this](int rc) {
        ResetVaultKey();  // a key step may have begun
        SetAccessMode(0);
        return rc;
    };
    VaultTokenInfo info;
    token.GetInfo(kInfoState, info);
    std::vector<TokenId> members;
    std::string address;
    if (!IsNullTokenId(info.applet_id)) {
        if (info.applet_id != GetSessionInfo().session_token && !session_->identities.empty()) Disconnect();
        if (int rc = GetItemProperties(vault_id_text, members, 1, &address, nullptr); rc != 0)
            return fail(rc);
        if (!address.empty()) {
            if (int rc = ReconnectStep(token, address); rc != 0) return fail(rc);
        }
        if (!members.empty()) {
            VaultTokenInfo groups;
            token.GetInfo(kInfoGroups, groups);
            bool done = false;
            // The order of members decides: with members A, B and groups B, A the login goes to A.
            // The done flag is needed because break leaves only the inner loop.
            for (const TokenId& listed : members) {
                for (const TokenGroup& group : groups.groups) {
                    if (group.id == listed) {
                        GroupLoginStep(token, group.id);  // its result is not checked
                        done = true;
                        break;
                    }
                }
                if (done) break;
            }
        }
    }
    uint8_t key_mode = 0;
    if (int rc = GetItemProperties(vault_id_text, members, 0, &address, &key_mode); rc != 0) return fail(rc);
    if (!address.empty()) {
        if (int rc = ReconnectStep(token, address); rc != 0) return fail(rc);
        // After the move the key mode is asked for again over the new connection. No address is
        // taken this time, so a further move is not followed.
        if (int rc = GetItemProperties(vault_id_text, members, 0, nullptr, &key_mode); rc != 0)
            return fail(rc);
    }
    if (int rc = LoadVaultKey(token, key_mode); rc != 0) return fail(rc);
    // Set last, so that the identifier appears only after the key step has succeeded.
    SetOpenVault(vault_id_text);
    return 0;
}

// Takes status_mutex, which is not recursive, so a caller must not already hold it.
void VaultClient::SetOpenVault(const std::string& id) {
    std::lock_guard<std::mutex> lock(session_->status_mutex);
    session_->status.open_vault_id = id;
}

void VaultClient::SetAccessMode(int32_t mode) {
    std::lock_guard<std::mutex> lock(session_->status_mutex);
    session_->status.vault_access_mode = mode;
}

// May run on an already reset key, as when a step fails before any key was loaded.
void VaultClient::ResetVaultKey() {
    session_->vault_key_id = 0;
    session_->key_loaded = false;
    Platform::Wipe(session_->vault_key.data(), session_->vault_key.size());
}

}  // namespace Varnock
