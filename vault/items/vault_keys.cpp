// Vault keys (commands 45 and 46): loading the open vault's key, creating its
// first key, the key-check identifier, access lists and name decryption.
#include <algorithm>

#include "token/handle/token_handle.h"
#include "vault/session/key_check.h"
#include "vault/vault_client.h"

namespace Varnock {
namespace {

const TokenId kZeroId{{0, 0, 0, 0, 0}};

// The token opens the record: the 32 bytes after its magic, deciphered
// under the unwrap constant, are the vault key.
int UnwrapVaultKey(VaultToken& token, const VaultKeyRecord& record, const VaultKeySettings& settings,
                   uint8_t* key) {
    return token.VaultCipher(record, false, record.data() + kRecordKey, key, kVaultKeySize,
                             settings.unwrap_iv.data(), settings.unwrap_key.data());
}

// Brings server bytes of varying length into the fixed-size record: a shorter input leaves the
// tail zero, and a longer one is cut at the record's size.
VaultKeyRecord ToRecord(const std::vector<uint8_t>& bytes) {
    VaultKeyRecord record{};
    std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), record.size()), record.begin());
    return record;
}

// The reverse of ToRecord. The record buffer has a fixed size, so the bytes are cut to the length
// that RecordLength reads from them before they go to the server.
std::vector<uint8_t> RecordBytes(const VaultKeyRecord& record) {
    std::vector<uint8_t> bytes(record.begin(), record.end());
    bytes.resize(RecordLength(bytes));
    return bytes;
}

}  // namespace

// For callers that hold a record but no client session: the settings are read here on each call. A
// settings failure gives kErrorGenFailure, while the token's own result is passed on unchanged.
int UnwrapVaultKeyWithToken(VaultToken& token, const VaultKeyRecord& record, uint8_t key[32]) {
    VaultKeySettings settings;
    if (ReadVaultKeySettings(settings) != 0) return kErrorGenFailure;
    return UnwrapVaultKey(token, record, settings, key);
}

int VaultClient::GetVaultKeys(VaultKeys& keys) {
    // Reset before the exchange, so that a failed one cannot leave an earlier vault's keys in the
    // caller's object. LoadVaultKey reads key_mode even when this call reports an error.
    keys = VaultKeys{};
    std::vector<uint8_t> reply;
    if (int rc = Transact(EncodeGetVaultKeys(), reply, kReplyTimeoutMs); rc != 0) return rc;
    return DecodeGetVaultKeys(reply, kVaultKeyRecordSize, keys);
}

int VaultClient::PutVaultKeys(uint64_t current_id, uint64_t check_id, uint64_t stored_id,
                              const std::vector<uint8_t>& record,
                              const std::vector<MemberEntryBytes>* members) {
    std::vector<uint8_t> reply;
    return Transact(EncodePutVaultKeys(current_id, check_id, stored_id, record, members), reply,
                    kReplyTimeoutMs);
}

// Only kKeyModeRecord asks the server how the vault is keyed; a server-list or keyless mode passed
// in is taken as given, with no exchange. Takes no lock itself, since SetVaultAccessListUnlocked
// calls it with the session lock already held.
int VaultClient::LoadVaultKey(VaultToken& token, uint8_t key_mode) {
    // Cleared before anything can fail. DecryptVaultName treats id 0 as "no key", so an early
    // return cannot leave an earlier vault's key in use.
    session_->vault_key_id = 0;
    session_->key_loaded = false;
    VaultKeySettings settings;
    if (ReadVaultKeySettings(settings) != 0) return kErrorGenFailure;
    VaultKeys keys;
    if (key_mode == kKeyModeRecord) {
        int rc = GetVaultKeys(keys);
        // Taken from the reply before rc is checked, because in the no-key case it decides whether
        // the first key is a token record or a keyless list.
        key_mode = keys.key_mode;
        if (rc == kStatusNoVaultKey) {
            rc = CreateVaultKey(token, key_mode == kKeyModeServerList || key_mode == kKeyModeKeyless);
            if (rc != 0) return rc;
            // CreateVaultKey has put the new key's check id here. It is cleared again so that the
            // id becomes valid only after the server's stored copy has been read back and
            // unwrapped below.
            session_->vault_key_id = 0;
            rc = GetVaultKeys(keys);
            keys.key_mode = key_mode;
        }
        if (rc != 0) return rc;
    }
    if (key_mode == kKeyModeServerList || key_mode == kKeyModeKeyless) {
        // These modes have no vault key to unwrap, so the id comes from the settings and
        // key_loaded stays false. The access mode of 0 or 2 makes DecryptVaultName return names
        // unchanged, and the wipe removes a key left from an earlier vault.
        session_->vault_key_id = settings.keyless_key_id;
        SetAccessMode(key_mode == kKeyModeServerList ? 0 : 2);
        Platform::Wipe(session_->vault_key.data(), session_->vault_key.size());
        return 0;
    }
    // Set before the unwrap can fail. In mode 3 with id 0, DecryptVaultName reports access denied
    // instead of passing encrypted names through as plain ones.
    SetAccessMode(3);
    VaultKeyRecord record = ToRecord(keys.record);
    Platform::WipeOnExit wipe(record);
    if (UnwrapVaultKey(token, record, settings, session_->vault_key.data()) != 0) return kErrorAccessDenied;
    uint64_t check_id = 0;
    // The check id is computed from the unwrapped key and the server's stored id. It is kept as
    // the session's key id, which SetVaultAccessListUnlocked later sends as the current id when it
    // replaces the record.
    if (!KeyCheckId(session_->vault_key.data(), settings, keys.stored_id, check_id)) return kErrorGenFailure;
    session_->vault_key_id = check_id;
    session_->key_loaded = true;
    return 0;
}

// Makes a vault's first key and uploads it. On the record path the session then holds the new key
// and its check id, but key_loaded remains false: LoadVaultKey sets it after reading the record
// back.
int VaultClient::CreateVaultKey(VaultToken& token, bool keyless) {
    session_->key_loaded = false;
    VaultKeySettings settings;
    if (ReadVaultKeySettings(settings) != 0) return kErrorGenFailure;
    if (keyless) {
        VaultTokenInfo info;
        if (token.GetInfo(kInfoBasic, info) != 0 || !info.valid) return kErrorAccessDenied;
        // A keyless vault gets only an access list: this token as manager, followed by one default
        // entry. The record is empty and the check and stored ids are 0.
        const std::vector<MemberEntryBytes> members = {{info.stored_id, kPrivilegeManager}, {}};
        return PutVaultKeys(settings.keyless_key_id, 0, 0, {}, &members);
    }
    VaultKeyRecord record{};
    Platform::WipeOnExit wipe(record);
    uint64_t stored_id = 0;
    {
        // The token session covers creating the record, unwrapping it and drawing the random id.
        // It ends with this block, before the exchange with the server starts.
        VaultTokenSession session(token, 0);
        if (token.CreateVaultKeyRecord(record) != 0) return kErrorAccessDenied;
        if (UnwrapVaultKey(token, record, settings, session_->vault_key.data()) != 0)
            return kErrorAccessDenied;
        std::vector<uint8_t> random;
        if (token.GetRandomBytes(random, 8) != 0 || random.size() != 8) return kErrorGenFailure;
        // The first byte becomes the most significant: 01 02 03 04 05 06 07 08 gives
        // 0x0102030405060708. Exactly eight bytes are required above, so none is shifted out of
        // the 64 bits.
        for (uint8_t b : random) stored_id = stored_id << 8 | b;
    }
    uint64_t check_id = 0;
    if (!KeyCheckId(session_->vault_key.data(), settings, stored_id, check_id)) return kErrorGenFailure;
    session_->vault_key_id = check_id;
    // The current id is 0 because no earlier key is being replaced, and the null member list sends
    // the record without an access list.
    return PutVaultKeys(0, check_id, stored_id, RecordBytes(record), nullptr);
}

int VaultClient::GetVaultAccessList(std::vector<MemberEntryBytes>& entries, TokenId* owner) {
    StateLockGuard guard(SessionLock());
    return GetVaultAccessListUnlocked(entries, owner);
}

int VaultClient::GetVaultAccessListUnlocked(std::vector<MemberEntryBytes>& entries, TokenId* owner) {
    // Both outputs are reset first, so after an error the caller sees an empty list and a zero
    // owner, not values from an earlier call.
    entries.clear();
    if (owner != nullptr) *owner = kZeroId;
    VaultKeys keys;
    if (int rc = GetVaultKeys(keys); rc != 0) return rc;
    if (keys.key_mode == kKeyModeServerList) {
        ServerHeldAccessList(keys.members, entries, owner);
        return 0;
    }
    if (keys.key_mode == kKeyModeKeyless) return kErrorNotSupported;
    // In this mode the list has two sources: the group ids and the owner come out of the record
    // itself, and RecordAccessList combines the groups with the server's member entries. No token
    // is needed to read them.
    std::vector<TokenId> groups;
    TokenId record_owner;
    if (ListVaultKeyRecordIds(ToRecord(keys.record), groups, &record_owner) != 0) return kErrorAccessDenied;
    if (owner != nullptr) *owner = record_owner;
    RecordAccessList(groups, keys.members, entries);
    return 0;
}

int VaultClient::SetVaultAccessList(VaultToken& token, const std::vector<MemberEntryBytes>& entries,
                                    bool take_ownership) {
    StateLockGuard guard(SessionLock());
    return SetVaultAccessListUnlocked(token, entries, take_ownership);
}

int VaultClient::SetVaultAccessListUnlocked(VaultToken& token, const std::vector<MemberEntryBytes>& entries,
                                            bool take_ownership) {
    // Saved now because vault_key_id is overwritten with the rewrapped key's check id before the
    // upload, and PutVaultKeys needs both the old id and the new one.
    const uint64_t current_id = session_->vault_key_id;
    VaultTokenInfo info;
    token.GetInfo(kInfoBasic, info);
    // A session that holds identities for a different token is closed before the list is read and
    // written with this one.
    if (info.applet_id != GetSessionInfo().session_token && !session_->identities.empty()) Disconnect();
    VaultKeySettings settings;
    if (ReadVaultKeySettings(settings) != 0) return kErrorGenFailure;
    VaultKeys keys;
    if (int rc = GetVaultKeys(keys); rc != 0) return rc;
    if (keys.key_mode == kKeyModeKeyless) return kErrorNotSupported;

    // The owner is read with the lock kept, so that no other call on this
    // session runs between reading the list and writing the new one.
    TokenId owner = kZeroId;
    if (!take_ownership) {
        std::vector<MemberEntryBytes> current;
        if (int rc = GetVaultAccessListUnlocked(current, &owner); rc != 0) return rc;
        // A list without an owner has nobody to preserve, so the request turns into taking
        // ownership. The token's own id then becomes the owner, which is why its info must be
        // valid below.
        if (IsNullTokenId(owner)) take_ownership = true;
    }
    if (take_ownership) {
        if (!info.valid) return kErrorGenFailure;
        owner = info.stored_id;
    }

    // With a server-held list there is no record to rewrap, so the record bytes and stored id go
    // back as they arrived and only the entries change.
    const bool server_list = keys.key_mode == kKeyModeServerList;
    std::vector<uint8_t> record_bytes = keys.record;
    uint64_t stored_id = keys.stored_id;
    if (!server_list) {
        std::vector<TokenId> groups;
        // Entries without a privilege get no place in the record, yet AccessListToSend below still
        // receives the full list.
        for (const MemberEntryBytes& e : entries) {
            if (e.privilege != kPrivilegeNone) groups.push_back(e.id);
        }
        if (groups.size() > kRecordMaxGroups) return kErrorGenFailure;
        VaultKeyRecord existing = ToRecord(keys.record);
        VaultKeyRecord rewrapped{};
        Platform::WipeOnExit wipe_existing(existing);
        Platform::WipeOnExit wipe_rewrapped(rewrapped);
        {
            VaultTokenSession session(token, 0);
            if (token.RewrapVaultKeyRecord(existing, rewrapped, groups, take_ownership) != 0)
                return kErrorAccessDenied;
            std::vector<uint8_t> random;
            if (token.GetRandomBytes(random, 8) != 0 || random.size() != 8) return kErrorGenFailure;
            stored_id = 0;
            for (uint8_t b : random) stored_id = stored_id << 8 | b;
            ResetVaultKey();
            // The key is taken from the rewrapped record, not carried over from the session, so
            // the check id sent to the server matches what that record really yields.
            if (UnwrapVaultKey(token, rewrapped, settings, session_->vault_key.data()) != 0)
                return kErrorAccessDenied;
        }
        uint64_t check_id = 0;
        if (!KeyCheckId(session_->vault_key.data(), settings, stored_id, check_id)) return kErrorGenFailure;
        session_->vault_key_id = check_id;
        record_bytes = RecordBytes(rewrapped);
    }
    const std::vector<MemberEntryBytes> sent = AccessListToSend(owner, entries, server_list);
    int rc = PutVaultKeys(current_id, session_->vault_key_id, stored_id, record_bytes, &sent);
    // Dropped whatever the outcome. After a successful write the key is loaded again from what the
    // server now stores; after a failed one the session has no key until the next LoadVaultKey.
    session_->vault_key_id = 0;
    session_->key_loaded = false;
    if (rc != 0) return rc;
    return LoadVaultKey(token, kKeyModeRecord);
}

}  // namespace Varnock
