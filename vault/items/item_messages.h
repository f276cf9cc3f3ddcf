// Requests and replies of saving an item (4A), reading a policy's stored
// data (49 with a policy identifier), and the open vault's information (4C)
// and name (4D).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "token/card/tlv.h"
#include "vault/items/item_ids.h"

namespace Varnock {

inline constexpr uint8_t kCommandSaveItem = 0x4A;
inline constexpr uint8_t kCommandVaultInfo = 0x4C;
inline constexpr uint8_t kCommandSetVaultInfo = 0x4D;

// What a 4A request carries; absent fields are not sent.
struct SaveItemFields {
    ItemId id{};
    std::optional<std::string> name;
    std::optional<bool> member_flag;
    std::optional<std::vector<ItemId>> member_ids;
    std::optional<std::vector<uint8_t>> policy_data;  // sealed
    std::optional<std::vector<TokenId>> token_ids;
    std::optional<std::string> member_text_a;
    std::optional<std::string> member_text_b;
};

TlvBuffer EncodeSaveItem(const SaveItemFields& fields);
// The identifier the server stored, 6 bytes (zero when absent or of another
// length). 87 without a 4A object.
int DecodeSaveItemReply(const std::vector<uint8_t>& reply, ItemId& stored);

TlvBuffer EncodeReadPolicy(const ItemId& policy_id);
// 87 without a 49 object.
int DecodeReadPolicyReply(const std::vector<uint8_t>& reply, std::string* name, std::vector<uint8_t>* data);

struct VaultInfo {
    std::string name;
    std::string description;
    uint64_t capacity = 0;
    uint64_t free_space = 0;  // 0 when not known
    uint64_t vault_id = 0;
};

// Which fields of the vault information are asked for.
struct VaultInfoWanted {
    bool name = false;
    bool description = false;
    bool capacity = false;
    bool free_space = false;
    bool vault_id = false;
};

TlvBuffer EncodeVaultInfoRequest(uint64_t vault_key_id, const VaultInfoWanted& wanted);
// Fills the fields the reply carries; 31 without a 4C object.
int DecodeVaultInfoReply(const std::vector<uint8_t>& reply, VaultInfo& info);
// Empty texts are left out.
TlvBuffer EncodeSetVaultInfo(uint64_t vault_key_id, const std::string& name, const std::string& description);

}  // namespace Varnock
