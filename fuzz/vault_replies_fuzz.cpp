// Fuzz target for the readers of the vault server's command replies: the
// item pager over vault lists (44) and managed members (49), the items made
// from their entries, the replies of saving (4A), policy data (49), vault
// information (4C), vault keys (45), key requests (55) and both sides of
// remote management (57, 58). The first byte picks the reader; the rest is
// the whole reply message as the transport hands it over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vault/items/item_ids.h"
#include "vault/items/item_messages.h"
#include "vault/items/item_pager.h"
#include "vault/items/key_messages.h"
#include "vault/management/key_request_messages.h"
#include "vault/management/remote_messages.h"
#include "vault/items/vault_item.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition) {
    if (!condition) std::abort();
}

void PageVaults(const Bytes& reply) {
    Varnock::ItemPager pager;
    if (pager.Open(reply, Varnock::kCommandVaultList) != 0) return;
    Varnock::VaultListEntry entry;
    // Every entry begins at its own 20, so a list ends within its length.
    for (size_t n = 0; pager.NextVaultEntry(entry) == 0; ++n) {
        Check(n <= reply.size());
        const Varnock::VaultItem item = Varnock::VaultItemFromEntry(entry);
        (void)item;
        (void)Varnock::ParseVaultId(entry.vault_text);
        entry = {};
    }
}

void PageMembers(const Bytes& reply) {
    Varnock::ItemPager pager;
    if (pager.Open(reply, Varnock::kCommandManagedMembers) != 0) return;
    Varnock::MemberEntry entry;
    for (size_t n = 0;; ++n) {
        const int rc = pager.NextMemberEntry(entry);
        if (rc == 2) break;
        Check(n <= reply.size() && (rc == 0 || rc == 87));
        if (rc == 0) {
            bool managed_group = false;
            (void)Varnock::MemberItemFromEntry(entry, &managed_group);
            (void)Varnock::FormatPolicyId(entry.id);
        }
        entry = {};
    }
}

void ItemReplies(const Bytes& reply) {
    Varnock::ItemId stored{};
    (void)Varnock::DecodeSaveItemReply(reply, stored);
    std::string name;
    Bytes data;
    (void)Varnock::DecodeReadPolicyReply(reply, &name, &data);
    (void)Varnock::DecodeReadPolicyReply(reply, nullptr, nullptr);
    Varnock::VaultInfo info;
    (void)Varnock::DecodeVaultInfoReply(reply, info);
}

void KeyReplies(const Bytes& reply, size_t capacity) {
    Varnock::VaultKeys keys;
    if (Varnock::DecodeGetVaultKeys(reply, capacity, keys) != 0) return;
    Check(keys.record.size() <= capacity);
    std::vector<Varnock::MemberEntryBytes> list;
    Varnock::TokenId owner{};
    Varnock::ServerHeldAccessList(keys.members, list, &owner);
    std::vector<Varnock::TokenId> groups;
    for (const auto& member : keys.members) groups.push_back(member.id);
    Varnock::RecordAccessList(groups, keys.members, list);
    (void)Varnock::RecordLength(keys.record);
}

void KeyRequestReplies(const Bytes& reply, bool with_crt) {
    Bytes certificate;
    if (Varnock::DecodeCertificateReply(reply, certificate) == 0) Check(!certificate.empty());
    Varnock::ImportedKey key;
    (void)Varnock::DecodeImportReply(reply, with_crt, key);
}

void RemoteReplies(const Bytes& reply) {
    Varnock::MasterSideReply master;
    if (Varnock::DecodeMasterSide(reply, master) == 0) {
        Varnock::FetchedRequest fetched;
        (void)Varnock::SplitFetchedRequest(master, fetched);
    }
    Varnock::TokenSideReply token;
    (void)Varnock::DecodeTokenSide(reply, token);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Bytes reply(data + 1, data + size);
    switch ((data[0] & 0x7F) % 6) {
        case 0:
            PageVaults(reply);
            break;
        case 1:
            PageMembers(reply);
            break;
        case 2:
            ItemReplies(reply);
            break;
        case 3:
            KeyReplies(reply, (data[0] & 0x80) ? 16 : Varnock::kVaultKeyRecordSize);
            break;
        case 4:
            KeyRequestReplies(reply, (data[0] & 0x80) != 0);
            break;
        default:
            RemoteReplies(reply);
    }
    return 0;
}
