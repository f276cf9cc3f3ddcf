// One item of a token's vault view, and how the entries of the vault list
// (command 44) and of a Master's managed members (command 49) become items.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "token/token_id.h"
#include "vault/items/item_ids.h"

namespace Varnock {

enum VaultItemType : int32_t {
    kItemVault = 1,  // vault or share
    kItemToken = 2,
    kItemBrandGroup = 3,
    kItemTokenGroup = 4,  // token group, or an item of unknown kind
    kItemPolicy = 5,
};

// How a vault entry is kept; the server's kind codes map onto these.
enum VaultKind : int32_t {
    kVaultUnencryptedShare = 0,
    kVaultUnsupported = 1,  // also brand groups
    kVaultEncrypted = 2,
    kVaultEncryptedLegacy = 3,
};

// One token of a duplicate set as a member id carries it: the five bytes of
// its identifier, then its blocked byte.
struct DuplicateMember {
    TokenId id{{0, 0, 0, 0, 0}};
    uint8_t blocked = 0;  // 0 active, otherwise blocked
};

struct VaultItem {
    int32_t item_type = 0;
    int32_t vault_kind = 0;
    std::string id_text;
    std::string name;
    std::string kind_text;
    std::string member_text_a;
    std::string member_text_b;
    std::string vault_text;
    uint64_t vault_value = 0;
    bool member_flag = false;
    std::vector<ItemId> member_ids;
    bool member_option = false;

    // What the member fields hold for a token or group item, by name.
    const std::string& EmailText() const { return member_text_a; }
    void SetEmailText(std::string text) { member_text_a = std::move(text); }
    const std::string& TelephoneText() const { return member_text_b; }
    void SetTelephoneText(std::string text) { member_text_b = std::move(text); }
    uint8_t BlockedFlag() const { return member_flag ? 1 : 0; }
    void SetBlockedFlag(uint8_t blocked) { member_flag = blocked != 0; }
    std::vector<DuplicateMember> DuplicateMembers() const;
    void SetDuplicateMembers(const std::vector<DuplicateMember>& members);
};

// One entry of the vault list (command 44).
struct VaultListEntry {
    uint64_t number = 0;  // vault number, or a brand group's token identifier in number form
    std::string name;
    std::string vault_text;
    uint64_t vault_value = 0;
    uint64_t kind_code = 0;
};

// Kind codes of the vault list.
inline constexpr uint64_t kServerKindEncrypted = 0;
inline constexpr uint64_t kServerKindShare = 1;
inline constexpr uint64_t kServerKindEncryptedNew = 2;
inline constexpr uint64_t kServerKindBrandGroup = 3;

// One entry of a Master's managed members (command 49).
struct MemberEntry {
    ItemId id{};
    std::string name;
    bool member_flag = false;
    std::vector<ItemId> member_ids;  // only the 6-byte values
    bool member_option = false;
    bool option_present = false;  // the entry carried a member option
    std::string member_text_a;
    std::string member_text_b;
};

VaultItem VaultItemFromEntry(const VaultListEntry& entry);
// A managed member. `managed_group` is set when the member is one of the
// Master's token groups (it then no longer counts as an own group).
VaultItem MemberItemFromEntry(const MemberEntry& entry, bool* managed_group);
// One of the token's own groups, as listed after the vaults.
VaultItem OwnGroupItem(const TokenGroup& group);
// The kind text of a token identifier ("USB security token" through the term
// replacement for an ordinary token).
std::string TokenKindText(const TokenId& id);

}  // namespace Varnock
