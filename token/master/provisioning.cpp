// A Master giving a token its keys: register, clear, duplicate, the key
// synchronisation back to the Master, a change of security level and the
// registration status. Methods of the target, with the Master as partner.
// Steps run in a fixed order and are not rolled back.
#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/master_channel.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/token_settings.h"

namespace Varnock {

namespace {

constexpr uint8_t kKeyClassManagement = 1;
// Provisioning opens the channel twice: in mode 4 to transfer key 05, then in mode 3 for the
// remaining transfers and writes.
constexpr int kModeFirstKey = 4;
constexpr int kModeMaster = 3;
constexpr uint8_t kReferenceManagementKey = 0x9B;
constexpr uint8_t kP1SetPivKey = 0x03;
constexpr size_t kManagementKeySize = 24;
constexpr int kVersionMasterBlockStrict = 112;
constexpr const char* kNotSpecified = "Not Specified";

// One TransferKey call held as data. The initializers read flag, p2, identifier, while TransferKey
// takes identifier, p2, flag.
struct Transfer {
    bool flag;
    uint8_t p2;
    TokenId id;
};

std::vector<uint8_t> BlobBytes(const RegistrationBlob& blob) {
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

// Longer input is cut to the blob's size; shorter input leaves the blob's remaining bytes as they
// were.
void StoreBlob(const std::vector<uint8_t>& bytes, RegistrationBlob& blob) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), blob.size()), blob.begin());
}

// Runs the transfers in order; the first failure is returned.
int TransferAll(CardConnection& master, CardConnection& target, std::initializer_list<Transfer> transfers) {
    for (const Transfer& t : transfers) {
        const int result = master.TransferKey(target, t.id, t.p2, t.flag);
        if (result != kTokenOk) return result;
    }
    return kTokenOk;
}

// The token's own identifier exported and imported on the Master.
int ExportToMaster(CardConnection& token, CardConnection& master, const TokenId& id) {
    // The exported blob is wiped however the function ends. A failed export is returned unchanged,
    // because SyncKeysToMaster looks for kTokenBlocked when it tries key 08.
    std::vector<uint8_t> blob;
    Platform::WipeSecretOnExit wipe(blob);
    const int result = token.ExportWrappedKey(id, blob, kKeyClassManagement, true);
    if (result != kTokenOk) return result;
    return master.ImportWrappedKey(blob, kKeyClassManagement);
}

// Imports the registration blobs that open the token's keys on the Master:
// blob 82 when it is the Master's own, then `second` (83 or 84).
int ImportRegistration(CardConnection& master, const ManagementInfo& info, const RegistrationBlob& second) {
    // A Master that is not named in blob 82 goes straight to the second blob. If the import of
    // blob 82 fails, the second is not tried.
    if (BlobCarries(info.blob82, master.GetStoredId())) {
        const int result = master.ImportWrappedKey(BlobBytes(info.blob82), kKeyClassManagement);
        if (result != kTokenOk) return result;
    }
    return master.ImportWrappedKey(BlobBytes(second), kKeyClassManagement);
}

// The new management information: the token's model, one level and "Everyone".
ManagementInfo NewManagementInfo(CardConnection& token, uint8_t level) {
    // Starts from a default record, so blobs, names and offline limits of an earlier registration
    // are dropped unless the caller fills them in.
    ManagementInfo info;
    info.valid = 1;
    uint8_t discarded = 0;
    token.ReadModelInfo(info.modelCode, discarded, info.modelName);
    info.securityLevel = level;
    info.groups.push_back(TokenGroup{kEveryoneGroupId, kEveryoneName, level});
    return info;
}

// The key comes from the token settings, not from the request. Provisioning calls this near its
// end, so a setting that cannot be loaded is reported after the keys and the identifier have been
// written.
int SetManagementKey(CardConnection& token) {
    Platform::SecureBytes key;
    const int result = LoadTokenSetting(kSettingManagementKey, kManagementKeySize, key);
    if (result != kTokenOk) return result;
    return token.ChangeReferenceData(kReferenceManagementKey, kP1SetPivKey,
                                     std::vector<uint8_t>(key.data(), key.data() + key.size()));
}

// The closing steps every provisioning shares: the stored identifier, the
// management information written again, and the card-management key.
int StoreIdentity(CardConnection& token, const TokenId& id, const ManagementInfo& info) {
    // The card is written before the member, so storedId changes only on success.
    // SyncKeysToMaster, which registration runs next, uses the stored identifier to choose the
    // keys it exports.
    int result = token.PutData(kTagStoredId, TokenIdToBytes(id));
    if (result != kTokenOk) return result;
    token.storedId = id;
    // The first write came before a registration had blob 83 and before a Master's sub-identifiers
    // joined the groups; this one completes the record.
    result = token.WriteManagementInfo(info, false);
    if (result != kTokenOk) return result;
    return SetManagementKey(token);
}

// Holds 63 wrapped keys, one per sub-identifier, and is wiped when it goes out of scope. Slots
// count from 1 like k in SubIdentifier, so k = 0 would point before the buffer. With 53 bytes per
// blob, slot 1 starts at 0 and slot 63 at 3286, ending at 3339.
struct MasterBlock {
    uint8_t bytes[kMasterBlockSize] = {};
    ~MasterBlock() { Platform::Wipe(bytes, sizeof bytes); }
    std::vector<uint8_t> Slot(int k) const {
        const uint8_t* at = bytes + kRegistrationBlobSize * static_cast<size_t>(k - 1);
        return std::vector<uint8_t>(at, at + kRegistrationBlobSize);
    }
};

}  // namespace

// Registers the token to this Master. The Master's names and blob are collected first; key 05 goes
// over in the first channel and the other keys in the second; then the identity is stored and the
// token's keys are synchronised back. Blob 84 is the Master's export made within the first
// channel, blob 83 the one made within the second, so neither export can be moved out of its
// scope.
int CardConnection::RegisterToken(CardConnection& master, uint8_t level) {
    CardTransactionScope hold(master);
    ManagementInfo info = NewManagementInfo(*this, level);
    int result = master.ReadDataObjectText(kTagDescription, info.name88);
    if (result != kTokenOk) return result;
    ManagementInfo masterInfo;
    if ((result = master.ReadManagementInfo(masterInfo)) != kTokenOk) return result;
    // The registration moves one step down: the Master's own blob 83 and name 88 become the
    // token's blob 82 and name 87. IsRegisteredTo thereby also recognises the Master that
    // registered this one.
    info.blob82 = masterInfo.blob83;
    info.name87 = masterInfo.name88;
    const TokenId masterId = master.GetStoredId();

    std::vector<uint8_t> blob;
    Platform::WipeSecretOnExit wipe(blob);
    {
        // The inner scope closes this channel and restores the target's earlier one before the
        // next channel is opened.
        MasterChannel channel(*this, master, kModeFirstKey);
        if ((result = channel.Result()) != kTokenOk) return result;
        result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true);
        if (result != kTokenOk) return result;
        StoreBlob(blob, info.blob84);
        result = TransferAll(master, *this, {{true, 0x00, kKeyId05}});
        if (result != kTokenOk) return result;
    }

    MasterChannel channel(*this, master, kModeMaster);
    if ((result = channel.Result()) != kTokenOk) return result;
    if ((result = WriteManagementInfo(info, false)) != kTokenOk) return result;
    if ((result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true)) != kTokenOk)
        return result;
    StoreBlob(blob, info.blob83);
    // The token's own key and key 08 go under the requested level, key 07 under 0 and key 09 under
    // 1. Only the token's own key has the flag set.
    result = TransferAll(master, *this,
                         {{true, level, appletId},
                          {false, 0x00, kKeyId07},
                          {false, level, kKeyId08},
                          {false, 0x01, kKeyId09}});
    if (result != kTokenOk) return result;

    // A GrandMaster gets no sub-identifiers here. Slot k holds the export made just before
    // sub-identifier k is transferred, and SyncKeysToMaster imports that slot again before it
    // exports the same key, so slot and number must stay paired.
    if (appletId.bytes[0] == kKindByteMaster) {
        MasterBlock block;
        for (int k = 1; k <= kSubIdentifiers; ++k) {
            result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true);
            if (result != kTokenOk) return result;
            std::copy(blob.begin(), blob.end(),
                      block.bytes + kRegistrationBlobSize * static_cast<size_t>(k - 1));
            const TokenId sub = SubIdentifier(appletId, k);
            if ((result = master.TransferKey(*this, sub, level, true)) != kTokenOk) return result;
            info.groups.push_back(TokenGroup{sub, "", 1});
        }
        if ((result = WriteMasterBlock(block.bytes)) != kTokenOk) return result;
    }

    if ((result = StoreIdentity(*this, appletId, info)) != kTokenOk) return result;
    // Strict, because a Master token has just been given its block and must be able to show it.
    return SyncKeysToMaster(master, true);
}

// Takes the same two channels as RegisterToken but leaves the token without a registration: blobs
// 82, 83 and 84 keep their defaults, the level is kLevelPin, no Master block is written and no
// keys are synchronised back. The Master is still needed, since it delivers the keys.
int CardConnection::ClearToken(CardConnection& master) {
    CardTransactionScope hold(master);
    ManagementInfo info = NewManagementInfo(*this, kLevelPin);
    ManagementInfo masterInfo;
    int result = master.ReadManagementInfo(masterInfo);
    if (result != kTokenOk) return result;
    // The Master's model code is used only if the token reports none, and the management server
    // comes with it. A token with a model code of its own keeps it and gets no server.
    if (masterInfo.modelCode != 0 && info.modelCode == 0) {
        info.modelCode = masterInfo.modelCode;
        info.managementServer = masterInfo.managementServer;
    }
    const TokenId masterId = master.GetStoredId();

    std::vector<uint8_t> blob;  // exported only to be sure the Master holds its key
    Platform::WipeSecretOnExit wipe(blob);
    {
        MasterChannel channel(*this, master, kModeFirstKey);
        if ((result = channel.Result()) != kTokenOk) return result;
        if ((result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true)) != kTokenOk)
            return result;
        if ((result = TransferAll(master, *this, {{true, 0x00, kKeyId05}})) != kTokenOk) return result;
    }

    MasterChannel channel(*this, master, kModeMaster);
    if ((result = channel.Result()) != kTokenOk) return result;
    if ((result = WriteManagementInfo(info, false)) != kTokenOk) return result;
    if ((result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true)) != kTokenOk)
        return result;
    result = TransferAll(
        master, *this,
        {{true, 0x01, appletId}, {false, 0x00, kKeyId07}, {false, 0x01, kKeyId08}, {false, 0x01, kKeyId09}});
    if (result != kTokenOk) return result;
    // The list holds just Everyone at this point; sub-identifiers join it later and are
    // transferred in their own loop.
    for (const TokenGroup& group : info.groups) {
        if ((result = master.TransferKey(*this, group.id, 0x01, false)) != kTokenOk) return result;
    }

    // Each transfer follows a fresh export, as in RegisterToken, but the export is discarded
    // because no block is stored.
    if (appletId.bytes[0] == kKindByteMaster) {
        for (int k = 1; k <= kSubIdentifiers; ++k) {
            if ((result = master.ExportWrappedKey(masterId, blob, kKeyClassManagement, true)) != kTokenOk)
                return result;
            const TokenId sub = SubIdentifier(appletId, k);
            if ((result = master.TransferKey(*this, sub, 0x01, true)) != kTokenOk) return result;
            info.groups.push_back(TokenGroup{sub, "", 1});
        }
    }

    if ((result = StoreIdentity(*this, appletId, info)) != kTokenOk) return result;
    // A token that has no flash disk has nothing to correct; a failed
    // correction of a layout that was found is reported.
    bool noLayout = false;
    result = FixFactoryFlashLayout(&noLayout);
    return noLayout ? kTokenOk : result;
}

// Gives this token the identity of another one, from blobs carried in the request. The key
// transferred and the identifier stored are those of sourceId, not appletId. The Master has to
// import the source's blobs before it can pass on that key, so an import precedes each round of
// transfers.
int CardConnection::DuplicateToken(CardConnection& master, const TokenOperationRequest& request,
                                   uint8_t level) {
    CardTransactionScope hold(master);
    const bool masterSource = IsMasterKindByte(request.sourceId.bytes[0]);
    // Blobs 84 and 83 of 53 bytes each make 106; a Master or GrandMaster source adds 63 more, and
    // 106 + 63 * 53 = 3445. The size must match exactly because the copies below read at fixed
    // offsets.
    if (request.sourceBlobs.size() != (masterSource ? kSourceBlobsMaster : kSourceBlobsToken))
        return kTokenWrongData;

    ManagementInfo info = NewManagementInfo(*this, level);
    std::copy_n(request.sourceBlobs.begin(), kRegistrationBlobSize, info.blob84.begin());
    std::copy_n(request.sourceBlobs.begin() + kRegistrationBlobSize, kRegistrationBlobSize,
                info.blob83.begin());
    const TokenId masterId = master.GetStoredId();
    int result;
    // Fills in the upper registration. A GrandMaster duplicating anything but a Master takes blob
    // 82 and name 88 from the request and puts its own description in name 87. Otherwise, if blob
    // 83 carries this Master, blob 82 and name 87 come from the Master's record as in
    // RegisterToken. If neither applies, blob 82 and both names keep their defaults.
    if (master.appletId.bytes[0] == kKindByteGrandMaster && appletId.bytes[0] != kKindByteMaster) {
        if (request.sourceBlob82.size() != kRegistrationBlobSize) return kTokenWrongData;
        if ((result = master.ReadDataObjectText(kTagDescription, info.name87)) != kTokenOk) return result;
        StoreBlob(request.sourceBlob82, info.blob82);
        info.name88 = request.sourceName88.empty() ? kNotSpecified : request.sourceName88;
    } else if (BlobCarries(info.blob83, masterId)) {
        if ((result = master.ReadDataObjectText(kTagDescription, info.name88)) != kTokenOk) return result;
        ManagementInfo masterInfo;
        if ((result = master.ReadManagementInfo(masterInfo)) != kTokenOk) return result;
        info.blob82 = masterInfo.blob83;
        info.name87 = masterInfo.name88;
    }

    {
        MasterChannel channel(*this, master, kModeFirstKey);
        if ((result = channel.Result()) != kTokenOk) return result;
        // Blob 84 serves the first channel and blob 83 the second, matching the channels in which
        // RegisterToken exported them.
        if ((result = ImportRegistration(master, info, info.blob84)) != kTokenOk) return result;
        if ((result = TransferAll(master, *this, {{true, 0x00, kKeyId05}})) != kTokenOk) return result;
    }

    MasterChannel channel(*this, master, kModeMaster);
    if ((result = channel.Result()) != kTokenOk) return result;
    if ((result = WriteManagementInfo(info, false)) != kTokenOk) return result;
    if ((result = ImportRegistration(master, info, info.blob83)) != kTokenOk) return result;
    result = TransferAll(master, *this,
                         {{true, level, request.sourceId},
                          {false, 0x00, kKeyId07},
                          {false, level, kKeyId08},
                          {false, 0x01, kKeyId09}});
    if (result != kTokenOk) return result;

    // The saved block is reused unchanged: slot k is imported on the Master, then the source's
    // sub-identifier k is transferred. The block then goes onto the token, where the closing
    // synchronisation of a Master reads it back.
    if (masterSource) {
        MasterBlock block;
        std::copy(request.sourceBlobs.begin() + kSourceBlobsToken, request.sourceBlobs.end(), block.bytes);
        for (int k = 1; k <= kSubIdentifiers; ++k) {
            if ((result = master.ImportWrappedKey(block.Slot(k), kKeyClassManagement)) != kTokenOk)
                return result;
            const TokenId sub = SubIdentifier(request.sourceId, k);
            if ((result = master.TransferKey(*this, sub, level, true)) != kTokenOk) return result;
            info.groups.push_back(TokenGroup{sub, "", 1});
        }
        if ((result = WriteMasterBlock(block.bytes)) != kTokenOk) return result;
    }

    // These are the steps of StoreIdentity with one more in between: an empty first group list.
    // ApplyOperation counts on that write when it skips its check of the list for a duplicate.
    if ((result = PutData(kTagStoredId, TokenIdToBytes(request.sourceId))) != kTokenOk) return result;
    storedId = request.sourceId;
    if ((result = WriteManagementInfo(info, false)) != kTokenOk) return result;
    if ((result = WriteGroupList(GroupList{}, false, false)) != kTokenOk) return result;
    if ((result = SetManagementKey(*this)) != kTokenOk) return result;
    return SyncKeysToMaster(master, true);
}

// Brings the token's keys onto the Master. The token's own key, 07 and 09 must go through; key 08
// must be refused with kTokenBlocked, and success or another error there gives kTokenWrongData.
// Then follow the groups both sides hold and, for a Master token, its 63 sub-identifiers. The
// strict argument matters only when that token's block is not provisioned.
int CardConnection::SyncKeysToMaster(CardConnection& master, bool strict) {
    const ManagementInfo info = ReadManagementInfo();
    if (!info.valid) return kTokenAbsent;
    CardTransactionScope hold(master);
    int result = ImportRegistration(master, info, info.blob83);
    if (result != kTokenOk) return result;
    const TokenId id = GetStoredId();
    for (const TokenId& key : {id, kKeyId07, kKeyId09}) {
        if ((result = ExportToMaster(*this, master, key)) != kTokenOk) return result;
    }
    // The Master must never take key 08 of a token.
    if (ExportToMaster(*this, master, kKeyId08) != kTokenBlocked) return kTokenWrongData;

    std::vector<TokenGroup> masterGroups;
    int failed = kTokenOk;
    // Failure is reported through the last argument. Without the check after it, a failed
    // collection could pass for a Master that holds no groups.
    master.CollectGroups(masterGroups, true, true, &failed);
    if (failed != kTokenOk) return failed;
    for (const TokenGroup& group : info.groups) {
        // Groups the Master does not hold itself are passed over and not exported.
        if (!HasGroup(masterGroups, group.id)) continue;
        std::vector<uint8_t> blob;
        Platform::WipeSecretOnExit wipe(blob);
        if ((result = ExportWrappedKey(group.id, blob, kKeyClassManagement, true)) != kTokenOk) return result;
        result = master.ImportWrappedKey(blob, kKeyClassManagement);
        // Missing rights on the Master skip just this group; a failed export from the token ends
        // the synchronisation.
        if (result != kTokenOk && result != kTokenRightsMissing) return result;
    }

    if (appletId.bytes[0] != kKindByteMaster) return kTokenOk;
    MasterBlock block;
    result = ReadMasterBlock(block.bytes);
    if (result != kTokenOk) {
        // Two failures count as success without the sub-identifiers: missing rights below version
        // 112, and an unprovisioned block when not strict. Missing rights are thus accepted from
        // version 111 but returned as an error from version 112.
        const bool tolerated = (version < kVersionMasterBlockStrict && result == kTokenRightsMissing) ||
                               (!strict && result == kTokenNotProvisioned);
        return tolerated ? kTokenOk : result;
    }
    for (int k = 1; k <= kSubIdentifiers; ++k) {
        if ((result = master.ImportWrappedKey(block.Slot(k), kKeyClassManagement)) != kTokenOk) return result;
        if ((result = ExportToMaster(*this, master, SubIdentifier(id, k))) != kTokenOk) return result;
    }
    return kTokenOk;
}

// Repeats the transfers that depend on the level: the token's own key, key 08 and the
// sub-identifiers. It neither opens a channel nor records the level. WriteSettings calls it inside
// the channel ApplyOperation has opened and writes the management information afterwards.
int CardConnection::ChangeSecurityLevel(CardConnection& master, uint8_t level) {
    const ManagementInfo info = ReadManagementInfo();
    // Both records must be present before a key is moved.
    if (!info.valid || !ReadGroupList(false).valid) return kTokenAbsent;
    int result = ImportRegistration(master, info, info.blob83);
    if (result != kTokenOk) return result;
    const TokenId id = GetStoredId();
    result = TransferAll(master, *this, {{true, level, id}, {false, level, kKeyId08}});
    if (result != kTokenOk) return result;

    // The kind is read from the stored identifier, which after a duplicate is the source's.
    if (IsMasterKindByte(id.bytes[0])) {
        MasterBlock block;
        result = ReadMasterBlock(block.bytes);
        // Below version 112 a block that cannot be read just skips the loop, since its condition
        // tests this result. From 112 on the change ends here, with the first two keys already
        // transferred.
        if (result != kTokenOk && version >= kVersionMasterBlockStrict) return result;
        for (int k = 1; result == kTokenOk && k <= kSubIdentifiers; ++k) {
            int step = master.ImportWrappedKey(block.Slot(k), kKeyClassManagement);
            if (step == kTokenOk) step = master.TransferKey(*this, SubIdentifier(id, k), level, true);
            if (step != kTokenOk) return step;
        }
    }
    return SyncKeysToMaster(master, true);
}

// Finds the status by trying: blob 84 is imported and a channel in mode 3 opened, and kTokenOk
// means the Master reaches the token. The result is taken before the channel's destructor restores
// the earlier state.
int CardConnection::GetRegistrationStatus(CardConnection& master) {
    CardTransactionScope hold(master);
    const ManagementInfo info = ReadManagementInfo();
    if (!info.valid) return kTokenAbsent;
    const int result = ImportRegistration(master, info, info.blob84);
    if (result != kTokenOk) return result;
    MasterChannel channel(*this, master, kModeMaster);
    return channel.Result();
}

}  // namespace Varnock
