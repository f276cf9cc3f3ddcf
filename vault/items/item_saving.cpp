// Saving items (4A), reading policies (49 with a policy identifier) and the
// open vault's information (4C, 4D).
#include "vault/vault_client.h"

namespace Varnock {

// Sends one 4A request and decodes its reply. The caller's identifier is zeroed first and set only
// at the end, so every failure, in the exchange or in the decoding, leaves it zero.
int VaultClient::SaveItemData(const SaveItemFields& fields, ItemId* stored_id) {
    if (stored_id != nullptr) *stored_id = ItemId{};
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeSaveItem(fields), reply, kReplyTimeoutMs); rc != 0) return rc;
    ItemId stored;
    if (int rc = DecodeSaveItemReply(reply, stored); rc != 0) return rc;
    if (stored_id != nullptr) *stored_id = stored;
    return 0;
}

int VaultClient::SaveItem(VaultToken& token, VaultItem& item, ManagementPolicy* policy,
                          const std::vector<TokenId>* token_ids) {
    // The lock covers the whole save, including fetching a duplicate's source and registering a
    // group. SaveItemUnlocked does not take it, so code that already holds the lock calls that one
    // directly.
    StateLockGuard guard(SessionLock());
    return SaveItemUnlocked(token, item, policy, token_ids);
}

// Collects identifier, name and encoded policy, then sends what the item's type needs. The policy
// is encoded before the switch, so a failure there returns before any 4A request goes out. Every
// type needs a name.
int VaultClient::SaveItemUnlocked(VaultToken& token, VaultItem& item, ManagementPolicy* policy,
                                  const std::vector<TokenId>* token_ids) {
    if (item.name.empty()) return kErrorInvalidParameter;
    SaveItemFields fields;
    fields.id = ParseItemId(item.id_text);
    fields.name = item.name;
    if (policy != nullptr) {
        // The source of a duplicate is fetched before the policy is encoded, and a failure ends
        // the save with that code.
        if (policy->request.type == kOperationDuplicate) {
            if (int rc = FetchDuplicateSource(token, *policy); rc != 0) return rc;
        }
        std::vector<uint8_t> sealed;
        if (int rc = EncodePolicyData(token, *policy, sealed); rc != 0) return rc;
        fields.policy_data = std::move(sealed);
    }
    switch (item.item_type) {
        case kItemPolicy: {
            // A policy without an identifier is sent as the policy kind byte followed by five zero
            // bytes. The identifier in the reply then becomes the item's own.
            if (item.id_text.empty()) fields.id = ItemId{kPolicyIdKind, 0, 0, 0, 0, 0};
            ItemId stored;
            int rc = SaveItemData(fields, &stored);
            // Success does not guarantee a usable identifier, since the decoder also returns 0
            // when none came. Unless the stored one is a policy identifier, the item keeps its old
            // text.
            if (rc == 0 && IsPolicyItemId(stored)) item.id_text = FormatPolicyId(stored);
            return rc;
        }
        case kItemToken:
            fields.member_flag = item.member_flag;
            fields.member_ids = item.member_ids;
            if (token_ids != nullptr && !token_ids->empty()) fields.token_ids = *token_ids;
            fields.member_text_a = item.member_text_a;
            fields.member_text_b = item.member_text_b;
            return SaveItemData(fields, nullptr);
        case kItemTokenGroup: {
            // A separate set of fields keeps the request to identifier, name and flag; policy data
            // encoded above is not sent for a group.
            SaveItemFields group;
            group.id = fields.id;
            group.name = fields.name;
            group.member_flag = item.member_flag;
            int rc = SaveItemData(group, nullptr);
            // Only "not found" leads on to registration; success and all other errors return here.
            // If registration fails, the caller gets this first result, not the registration's
            // code.
            if (rc != kErrorFileNotFound) return rc;
            // Not yet known to the server: register the group, then once more.
            if (RegisterGroupStep(token, ItemIdToken(group.id)) != 0) return rc;
            // There is a single retry, so a second "not found" goes back to the caller.
            return SaveItemData(group, nullptr);
        }
        default:
            return kErrorInvalidParameter;
    }
}

int VaultClient::GetPolicyData(const ItemId& policy_id, std::string* name, std::vector<uint8_t>* data) {
    // The decoder clears these too, but it runs only after a successful exchange. Clearing here
    // keeps old contents from surviving a failed one.
    if (name != nullptr) name->clear();
    if (data != nullptr) data->clear();
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeReadPolicy(policy_id), reply, kReplyTimeoutMs); rc != 0) return rc;
    return DecodeReadPolicyReply(reply, name, data);
}

int VaultClient::GetPolicy(VaultToken& token, const std::string& id_text, std::string& name,
                           ManagementPolicy& policy) {
    StateLockGuard guard(SessionLock());
    return GetPolicyUnlocked(token, id_text, name, policy);
}

// Reads the stored bytes by identifier, then decodes them with the token. `name` is filled by the
// first step, so it can already be set when decoding fails and `policy` is not usable. The caller
// must hold the session lock.
int VaultClient::GetPolicyUnlocked(VaultToken& token, const std::string& id_text, std::string& name,
                                   ManagementPolicy& policy) {
    std::vector<uint8_t> data;
    if (int rc = GetPolicyData(ParseItemId(id_text), &name, &data); rc != 0) return rc;
    return DecodePolicyData(token, data, policy, true);
}

// The pointers double as the selection: passing only `capacity` and `free_space` requests tags 22
// and 23. Outputs are written only after both exchange and decoding succeed, so on an error they
// keep their previous values. A requested field that the reply lacks comes back as zero or an
// empty text.
int VaultClient::GetVaultInfo(std::string* name, std::string* description, uint64_t* capacity,
                              uint64_t* free_space, uint64_t* vault_id) {
    VaultInfoWanted wanted{name != nullptr, description != nullptr, capacity != nullptr,
                           free_space != nullptr, vault_id != nullptr};
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeVaultInfoRequest(session_->vault_key_id, wanted), reply, kReplyTimeoutMs);
        rc != 0)
        return rc;
    VaultInfo info;
    if (int rc = DecodeVaultInfoReply(reply, info); rc != 0) return rc;
    if (name != nullptr) *name = info.name;
    if (description != nullptr) *description = info.description;
    if (capacity != nullptr) *capacity = info.capacity;
    if (free_space != nullptr) *free_space = info.free_space;
    if (vault_id != nullptr) *vault_id = info.vault_id;
    return 0;
}

int VaultClient::SetVaultNameAndDescription(const std::string& name, const std::string& description) {
    StateLockGuard guard(SessionLock());
    return SetVaultNameAndDescriptionUnlocked(name, description);
}

int VaultClient::SetVaultNameAndDescriptionUnlocked(const std::string& name, const std::string& description) {
    // A name that looks like an identifier is refused before anything is sent, with the same code
    // as a name already in use.
    if (LooksLikeIdentifier(name)) return kErrorAlreadyExists;
    return SetVaultInfo(&name, &description);
}

// A null pointer and an empty text have the same effect: both reach the encoder as an empty string
// and add no element. The reply's contents are not examined, so the result is that of the exchange
// alone.
int VaultClient::SetVaultInfo(const std::string* name, const std::string* description) {
    std::vector<uint8_t> reply;
    return Transact(EncodeSetVaultInfo(session_->vault_key_id, name ? *name : std::string(),
                                       description ? *description : std::string()),
                    reply, kReplyTimeoutMs);
}

}  // namespace Varnock
