/*
 * Builds and reads the TLV messages for saving items, reading policies and handling vault
 * information. Each encoder appends its elements first and encloses them last in an object whose
 * tag is the command. The matching decoder enters the object of the same command and picks
 * elements out by tag. Decoders reset their outputs before parsing, so a reply without the
 * expected object leaves them empty. No state is kept between calls.
 */
#include "vault/items/item_messages.h"

#include "vault/session/command_reply.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kSaveItemReserve = 4160;
constexpr size_t kSmallReserve = 1088;
constexpr uint8_t kCommandReadPolicy = 0x49;

}  // namespace

TlvBuffer EncodeSaveItem(const SaveItemFields& f) {
    TlvBuffer request(kSaveItemReserve);
    // A zero first byte marks a short identifier held in bytes 1 to 5, and only those five are
    // sent: 00 11 22 33 44 55 goes out as 11 22 33 44 55. Other identifiers go out with all six
    // bytes.
    if (f.id[0] == 0) {
        request.AppendBytes(0x04, f.id.data() + 1, 5);
    } else {
        request.AppendBytes(0x04, f.id.data(), f.id.size());
    }
    if (f.name) request.AppendString(0x05, *f.name);
    if (f.member_flag) request.AppendInteger(0x06, *f.member_flag ? 1 : 0);
    // Each identifier becomes its own 07 element, so a list that is present but empty looks the
    // same in the request as an absent one.
    if (f.member_ids) {
        for (const ItemId& id : *f.member_ids) request.AppendBytes(0x07, id.data(), id.size());
    }
    if (f.policy_data) request.AppendBytes(0x08, *f.policy_data);
    if (f.token_ids) {
        for (const TokenId& id : *f.token_ids) request.AppendBytes(0x09, id.bytes.data(), id.bytes.size());
    }
    if (f.member_text_a) request.AppendString(0x0A, *f.member_text_a);
    if (f.member_text_b) request.AppendString(0x0B, *f.member_text_b);
    request.Enclose(kCommandSaveItem);
    return request;
}

int DecodeSaveItemReply(const std::vector<uint8_t>& reply, ItemId& stored) {
    stored = ItemId{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandSaveItem, reader)) return kErrorInvalidParameter;
    // The length test protects the fixed six-byte copy. A missing or odd-sized identifier still
    // counts as success, so callers must look at `stored` itself.
    if (reader.Find(0x20) && reader.ValueLength() == stored.size()) {
        std::copy(reader.Value(), reader.Value() + stored.size(), stored.begin());
    }
    return 0;
}

TlvBuffer EncodeReadPolicy(const ItemId& policy_id) {
    TlvBuffer request(kSmallReserve);
    request.AppendBytes(0x04, policy_id.data(), policy_id.size());
    request.Enclose(kCommandReadPolicy);
    return request;
}

int DecodeReadPolicyReply(const std::vector<uint8_t>& reply, std::string* name, std::vector<uint8_t>* data) {
    if (name != nullptr) name->clear();
    if (data != nullptr) data->clear();
    TlvReader reader;
    if (!EnterReply(reply, kCommandReadPolicy, reader)) return kErrorInvalidParameter;
    if (name != nullptr && reader.Find(0x21)) *name = reader.GetString();
    if (data != nullptr && reader.Find(0x25)) reader.GetBytes(*data);
    return 0;
}

TlvBuffer EncodeVaultInfoRequest(uint64_t vault_key_id, const VaultInfoWanted& wanted) {
    TlvBuffer request(kSmallReserve);
    request.AppendInteger(0x03, vault_key_id);
    const bool flags[] = {wanted.name, wanted.description, wanted.capacity, wanted.free_space,
                          wanted.vault_id};
    // The tag is 0x20 plus the position in `flags`: capacity at index 2 asks with 0x22, the tag
    // DecodeVaultInfoReply reads it from. Reordering the array would ask for the wrong fields.
    for (uint32_t i = 0; i < 5; ++i) {
        if (flags[i]) request.AppendInteger(0x20 + i, 0);
    }
    request.Enclose(kCommandVaultInfo);
    return request;
}

int DecodeVaultInfoReply(const std::vector<uint8_t>& reply, VaultInfo& info) {
    info = VaultInfo{};
    TlvReader reader;
    if (!EnterReply(reply, kCommandVaultInfo, reader)) return kErrorGenFailure;
    if (reader.Find(0x20)) info.name = reader.GetString();
    if (reader.Find(0x21)) info.description = reader.GetString();
    if (reader.Find(0x22)) info.capacity = reader.GetInteger();
    if (reader.Find(0x23)) info.free_space = reader.GetInteger();
    if (reader.Find(0x24)) info.vault_id = reader.GetInteger();
    return 0;
}

TlvBuffer EncodeSetVaultInfo(uint64_t vault_key_id, const std::string& name, const std::string& description) {
    TlvBuffer request(kSmallReserve);
    request.AppendInteger(0x03, vault_key_id);
    // Since an empty text adds no element, this request cannot express that a text should become
    // empty.
    if (!name.empty()) request.AppendString(0x04, name);
    if (!description.empty()) request.AppendString(0x05, description);
    request.Enclose(kCommandSetVaultInfo);
    return request;
}

}  // namespace Varnock
