/*
 * Translates between the raw entries of server lists and the items the rest of the client works
 * with. Vault entries are sorted by their kind code and member entries by the form of their
 * identifier; each gets an item type, a readable kind and a formatted identifier. Unrecognised
 * kinds still produce an item, marked as unsupported or unknown, so nothing is lost from a list.
 * The member conversions pack and unpack the six bytes stored per duplicate member.
 */
#include "vault/items/vault_item.h"

#include <algorithm>

#include "token/text.h"

namespace Varnock {

std::string TokenKindText(const TokenId& id) {
    switch (ClassifyTokenId(id)) {
        case kTokenKindOrdinary:
            return ApplyTokenTerms("USB security token");
        case kTokenKindMaster:
            return "Master";
        case kTokenKindGrandMaster:
            return "GrandMaster";
        case kTokenKindServerToken:
            return "Server Token";
        default:
            return "Unknown Item";
    }
}

// The entries of `member_ids` are laid out unlike item identifiers: the token identifier fills
// bytes 0 to 4 and the blocked value is last. 11 22 33 44 55 01 is token 11 22 33 44 55 with
// `blocked` 1.
std::vector<DuplicateMember> VaultItem::DuplicateMembers() const {
    std::vector<DuplicateMember> members;
    members.reserve(member_ids.size());
    for (const ItemId& bytes : member_ids) {
        DuplicateMember member;
        std::copy(bytes.begin(), bytes.begin() + 5, member.id.bytes.begin());
        member.blocked = bytes[5];
        members.push_back(member);
    }
    return members;
}

// The inverse of DuplicateMembers, with the same byte layout. It replaces the whole list, so an
// empty argument removes all members.
void VaultItem::SetDuplicateMembers(const std::vector<DuplicateMember>& members) {
    member_ids.clear();
    member_ids.reserve(members.size());
    for (const DuplicateMember& member : members) {
        ItemId bytes{};
        std::copy(member.id.bytes.begin(), member.id.bytes.end(), bytes.begin());
        bytes[5] = member.blocked;
        member_ids.push_back(bytes);
    }
}

VaultItem VaultItemFromEntry(const VaultListEntry& entry) {
    VaultItem item;
    item.name = entry.name;
    item.vault_text = entry.vault_text;
    item.vault_value = entry.vault_value;
    // The number of such a group is a token identifier, not a vault number. It is formatted
    // accordingly and returned before the vault code below can apply its own format.
    if (entry.kind_code == kServerKindBrandGroup) {
        item.item_type = kItemBrandGroup;
        item.vault_kind = kVaultUnsupported;
        item.kind_text = "Varnock Group";
        item.id_text = FormatTokenId(MakeTokenId(entry.number));
        return item;
    }
    item.item_type = kItemVault;
    item.id_text = FormatVaultId(entry.number);
    switch (entry.kind_code) {
        case kServerKindEncrypted:
            // This kind and the newer encrypted one show the same text, so code that must tell
            // them apart has to use `vault_kind`.
            item.vault_kind = kVaultEncryptedLegacy;
            item.kind_text = "Encrypted Vault";
            break;
        case kServerKindShare:
            item.vault_kind = kVaultUnencryptedShare;
            item.kind_text = "Unencrypted Share";
            break;
        case kServerKindEncryptedNew:
            item.vault_kind = kVaultEncrypted;
            item.kind_text = "Encrypted Vault";
            break;
        default:
            item.vault_kind = kVaultUnsupported;
            item.kind_text = "Unsupported Vault";
            break;
    }
    return item;
}

VaultItem MemberItemFromEntry(const MemberEntry& entry, bool* managed_group) {
    // Set to false up front because only one branch below sets it to true.
    if (managed_group != nullptr) *managed_group = false;
    VaultItem item;
    item.name = entry.name;
    item.member_flag = entry.member_flag;
    item.member_ids = entry.member_ids;
    item.member_option = entry.member_option;
    item.member_text_a = entry.member_text_a;
    item.member_text_b = entry.member_text_b;
    TokenId token = ItemIdToken(entry.id);
    // The order of the tests matters. The next branch accepts every identifier with a nonzero
    // first byte, so policies have to be recognised before it. Identifiers that arrived with five
    // bytes have a zero there and, unless they are policies, reach the last two branches.
    if (IsPolicyItemId(entry.id)) {
        item.item_type = kItemPolicy;
        item.kind_text = "Management Policy";
        item.id_text = FormatPolicyId(entry.id);
    } else if (entry.id[0] != 0) {
        // These share the item type of real token groups, but `managed_group` stays false and the
        // text says "Unknown Item". A caller cannot tell them apart by `item_type` alone.
        item.item_type = kItemTokenGroup;
        item.kind_text = "Unknown Item";
        item.id_text = FormatTokenId(token);
    } else if (IsManagedGroupId(token)) {
        item.item_type = kItemTokenGroup;
        item.kind_text = ApplyTokenTerms("Token Group");
        item.id_text = FormatTokenId(token);
        if (managed_group != nullptr) *managed_group = true;
    } else {
        item.item_type = kItemToken;
        item.kind_text = TokenKindText(token);
        item.id_text = FormatTokenId(token);
    }
    return item;
}

// Builds the item from a group record instead of a server entry, so the flag, member and vault
// fields keep their defaults.
VaultItem OwnGroupItem(const TokenGroup& group) {
    VaultItem item;
    item.item_type = kItemTokenGroup;
    item.kind_text = "Token Group";
    item.name = group.name;
    item.id_text = FormatTokenId(group.id);
    return item;
}

}  // namespace Varnock
