// One operation request carried out on a token with a Master as partner:
// provisioning when asked, the check that the token is the Master's, the
// channel through the Master, then the request's parts in a fixed order.
// Each step writes at once; a failure leaves the earlier steps in force.
#include <string>

#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"
#include "token/master/master_channel.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"
#include "token/token_clock.h"
#include "token/token_settings.h"

namespace Varnock {

namespace {

constexpr uint8_t kKeyClassManagement = 1;
constexpr int kModeMaster = 3;
constexpr int kVersionLevelBits = 114;
constexpr uint8_t kLevelNeedsNewApplet = kLevelOnlineApproval | kLevelOfflineUse;
constexpr uint8_t kReferencePuk = 0x81;
constexpr uint8_t kReferenceManagementKey = 0x9B;
constexpr uint8_t kP1Reset = 0xFF;
constexpr uint8_t kP1SetPivKey = 0x03;
constexpr size_t kManagementKeySize = 24;
constexpr size_t kMinimumSecret = 4;
constexpr size_t kOfflineReferenceSize = 32;
constexpr uint32_t kTagQuestions[] = {0x5FC503, 0x5FC504, 0x5FC505};

// Zero length passes, since an empty secret means that none was given; lengths 1 to 3 are refused
// and 4 is the first accepted.
bool ShortSecret(size_t size) {
    return size > 0 && size < kMinimumSecret;
}

// A clear with a source identifier registers the token too but does not count here, so it gets
// neither a new flash layout nor the level copied into the flash attributes.
bool Provisions(int32_t type) {
    return type == kOperationRegister || type == kOperationDuplicate;
}

// A token that is personalized (a Server Token excepted) or carries PIV data
// is not provisioned anew.
bool InUse(CardConnection& token) {
    // A Server Token skips only the personalization test; PIV data still counts against it.
    if (token.appletId.bytes[0] != kKindByteServerToken && token.IsPersonalized()) return true;
    return token.HasPivData(true) != 0;
}

// Loads a 32-byte value from the token settings and sets it as reference data; the applet version
// decides which reference receives it.
int SetOfflineReference(CardConnection& token) {
    Platform::SecureBytes value;
    int result = LoadTokenSetting(kSettingOfflineReference, kOfflineReferenceSize, value);
    if (result != kTokenOk) return result;
    std::string text(reinterpret_cast<const char*>(value.data()), value.size());
    // The string is a second copy of the value and needs its own wipe, declared before the call
    // that may fail.
    Platform::WipeSecretOnExit wipe(text);
    result = token.SetReferenceData(OfflineReference(token.version), text);
    return result;
}

// The order is reference data, use counter, key transfer for a changed level, then management
// information, so the new level is recorded only once the keys have moved to it.
int WriteSettings(CardConnection& token, CardConnection& master, TokenOperationRequest& request,
                  const ManagementInfo& before) {
    // Refused before anything is written; the assignment to the management information further
    // down therefore stores 0.
    if (request.value8F != 0) return kTokenWrongData;
    int result = SetOfflineReference(token);
    if (result != kTokenOk) return result;
    if (request.securityLevel & kLevelOfflineUse) {
        // The rule may turn level 0x11 with a past deadline into 0x09, so the bit is tested again:
        // the use counter is set to 0 only if offline use is still on.
        ApplyOfflineRule(request, static_cast<std::time_t>(TokenTimeNow()));
        if ((request.securityLevel & kLevelOfflineUse) &&
            (result = token.WriteOfflineUseCount(0)) != kTokenOk)
            return result;
    }
    // After a registration the earlier record already holds the requested level, so the two differ
    // only if the offline rule changed it, for example from 0x11 to 0x09. The keys are then
    // transferred a second time.
    if (request.securityLevel != before.securityLevel) {
        // Only a change of level is checked against the applet.
        if (token.version < kVersionLevelBits && (request.securityLevel & kLevelNeedsNewApplet))
            return kTokenWrongData;
        if ((result = token.ChangeSecurityLevel(master, request.securityLevel)) != kTokenOk) return result;
    }
    // Read afresh so that what the request does not carry, such as blobs, names and groups, is
    // written back as the token holds it.
    ManagementInfo info;
    if ((result = token.ReadManagementInfo(info)) != kTokenOk) return result;
    info.value8F = request.value8F;
    info.securityLevel = request.securityLevel;
    info.managementServer = request.managementServer;
    info.offlineDeadline = request.offlineDeadline;
    info.maxOfflineUses = request.maxOfflineUses;
    if ((result = token.WriteManagementInfo(info, true)) != kTokenOk) return result;
    if ((result = token.WriteManagementInfo(info, false)) != kTokenOk) return result;

    // When the request has no flash part, a newly provisioned token with a flash disk takes the
    // level as its second and third attributes and keeps the first as read. A token without a
    // flash disk is passed over here, whereas ApplyFlash answers kTokenNotFound.
    if (!request.flashGiven && Provisions(request.type)) {
        FlashState state;
        if ((result = token.ReadFlashState(state)) != kTokenOk) return result;
        if (state.mode != kFlashNone) {
            state.attribute2 = request.securityLevel;
            state.attribute3 = request.securityLevel;
            if ((result = token.UpdateFlashAttributes(state)) != kTokenOk) return result;
        }
    }
    return kTokenOk;
}

// Changes two fields of the current record. The write passes a whole ManagementInfo, so starting
// from a default one would lose the level, blobs and groups, including what WriteSettings has just
// stored.
int WriteModel(CardConnection& token, const TokenOperationRequest& request) {
    ManagementInfo info;
    int result = token.ReadManagementInfo(info);
    if (result != kTokenOk) return result;
    info.modelName = request.modelName;
    info.modelCode = request.modelCode;
    result = token.WriteManagementInfo(info, true);
    return result != kTokenOk ? result : token.WriteManagementInfo(info, false);
}

// PIN, description, questions and answers emptied, and the second group
// list's personalization texts with them.
int ResetPersonalData(CardConnection& token) {
    int result = token.ChangeReferenceData(kReferencePin, kP1Reset, {});
    if (result == kTokenOk) result = token.PutData(kTagDescription, {});
    // Question tags are indexed 0 to 2 while answers are numbered 1 to 3, hence i + 1. The loop
    // condition stops at the first failure and leaves the later pairs untouched.
    for (int i = 0; i < 3 && result == kTokenOk; ++i) {
        result = token.PutData(kTagQuestions[i], {});
        if (result == kTokenOk)
            result = token.ChangeReferenceData(AnswerReference(i + 1, token.version), kP1Reset, {});
    }
    if (result != kTokenOk) return result;
    // The list is read first so that its groups go back unchanged and only the two texts are
    // emptied.
    GroupList second;
    if ((result = token.ReadGroupList(true, second)) != kTokenOk) return result;
    second.text8C.clear();
    second.text8D.clear();
    return token.WriteGroupList(second, true, false);
}

// What is given decides the case. With a description, with or without a PIN, personal data is
// reset and the token personalized anew. With a PIN alone nothing is reset, and Personalize gets
// true as its first argument. With neither, the data is reset and nothing is set afterwards.
int ApplyLock(CardConnection& token, const TokenOperationRequest& request) {
    if (ShortSecret(request.pin.size())) return kTokenWrongData;
    const bool description = !request.description.empty(), pin = !request.pin.empty();
    if (description || !pin) {
        const int result = ResetPersonalData(token);
        if (result != kTokenOk) return result;
    }
    if (!description && !pin) return kTokenOk;
    return token.Personalize(!description, request.pin, request.description, "", "", "", "", "", "");
}

// The refusals come before the first write. An empty PUK is sent as P1 0x03 without data; a given
// one goes out with P1 0xFF and needs a personalized token, a state ApplyLock can create earlier
// in the same request. The management key has 0 or 24 bytes, and an empty one is sent too.
int ApplyPivKeys(CardConnection& token, const TokenOperationRequest& request) {
    if ((!request.managementKey.empty() && request.managementKey.size() != kManagementKeySize) ||
        ShortSecret(request.puk.size()))
        return kTokenWrongData;
    if (!request.puk.empty() && !token.IsPersonalized()) return kTokenWrongData;
    const int result = request.puk.empty() ? token.ChangeReferenceData(kReferencePuk, kP1SetPivKey, {})
                                           : token.ChangeReferenceData(kReferencePuk, kP1Reset, request.puk);
    if (result != kTokenOk) return result;
    return token.ChangeReferenceData(kReferenceManagementKey, kP1SetPivKey, request.managementKey);
}

// Lays the request over the state read from the token, so fields not set here are kept. The size
// goes from MiB to KiB: 16 becomes 16384. A new layout is created only while provisioning; on a
// modify the request for one leads to an attribute update instead.
int ApplyFlash(CardConnection& token, const TokenOperationRequest& request) {
    FlashState state;
    const int result = token.ReadFlashState(state);
    if (result != kTokenOk) return result;
    if (state.mode == kFlashNone) return kTokenNotFound;
    state.sizeKib = static_cast<uint32_t>(request.privateSizeMib) * 1024;
    state.attribute1 = request.flashAttribute1;
    state.attribute2 = request.flashAttribute2;
    state.attribute3 = request.flashAttribute3;
    if (request.newLayout && Provisions(request.type))
        return token.CreateFlashLayout(state, kReservedStartKib);
    return token.UpdateFlashAttributes(state);
}

}  // namespace

// Works in three stages: provision or check the token by type, import its blobs on the Master,
// then apply the request's parts through one relayed channel. Two paths return before the parts: a
// clear with a null source identifier, and groups for a token not registered to this Master. The
// request is changed in place; its level, offline limits and groups may differ afterwards.
int CardConnection::ApplyOperation(CardConnection& master, TokenOperationRequest& request) {
    // Declared first and so destroyed last: the channel opened below is closed and the keep-alive
    // stopped while the Master's transaction is still held.
    CardTransactionScope hold(master);
    KeepAliveScope keepAlive(master);
    // Without settings the request's own level is ignored, so provisioning runs at kLevelPin.
    if (!request.settingsGiven) request.securityLevel = kLevelPin;

    ManagementInfo before;
    int result;
    // The group step needs the token's first group list: without one the
    // operation ends here, before its first write, not after the others. A
    // duplicate writes the list itself.
    if (request.GroupListGiven() && request.type != kOperationDuplicate) {
        GroupList first;
        if ((result = ReadGroupList(false, first)) != kTokenOk) return result;
        if (!first.valid) return kTokenAbsent;
    }
    switch (request.type) {
        case kOperationRegister:
            if (InUse(*this)) return kTokenBlocked;
            if ((result = RegisterToken(master, request.securityLevel)) != kTokenOk) return result;
            break;
        case kOperationDuplicate:
            if (InUse(*this)) return kTokenBlocked;
            // The first identifier byte is the kind, so a token can only take over the identity of
            // a source of its own kind.
            if (IsNullTokenId(request.sourceId) || request.sourceId.bytes[0] != appletId.bytes[0])
                return kTokenBlocked;
            if ((result = DuplicateToken(master, request, request.securityLevel)) != kTokenOk) return result;
            break;
        case kOperationClear:
            // A null source identifier means a plain clear, and the other parts of the request are
            // not looked at. With one, the token is registered and later given that identifier.
            // Neither way asks InUse, so a personalized token can be cleared.
            if (IsNullTokenId(request.sourceId)) return ClearToken(master);
            if ((result = RegisterToken(master, request.securityLevel)) != kTokenOk) return result;
            break;
        case kOperationModify:
        case kOperationDistributeGroups:
            if ((result = ReadManagementInfo(before)) != kTokenOk) return result;
            // A token registered to this Master goes on to the common path. Otherwise the answer
            // state is needed and groups can only be added, fitted to the token's own level and
            // not to the request's.
            if (IsRegisteredTo(before, master.GetStoredId())) break;
            if (!(ReadSecurityState() & kStateAnswer)) return kTokenRightsMissing;
            if (request.fullModification) return kTokenNotSupported;
            for (TokenGroup& group : request.groups)
                group.flags = GroupFlagsForLevel(group.flags, before.securityLevel);
            return AddGroupsToUnregisteredToken(master, request.groups, before);
        default:
            return kTokenNotSupported;
    }
    // A provisioned token is read only now, since its level and blobs have just been written.
    if (request.type != kOperationModify && request.type != kOperationDistributeGroups &&
        (result = ReadManagementInfo(before)) != kTokenOk)
        return result;

    // These imports have to precede the channel: blob 82 if it carries this Master's identifier,
    // then blob 84, the same order as ImportRegistration in provisioning.cpp.
    if (BlobCarries(before.blob82, master.GetStoredId()) &&
        (result = master.ImportWrappedKey(std::vector<uint8_t>(before.blob82.begin(), before.blob82.end()),
                                          kKeyClassManagement)) != kTokenOk)
        return result;
    result = master.ImportWrappedKey(std::vector<uint8_t>(before.blob84.begin(), before.blob84.end()),
                                     kKeyClassManagement);
    if (result != kTokenOk) return result;

    // Lives until the function returns, so the steps below run through the Master and an early
    // return still restores the earlier channel.
    MasterChannel channel(*this, master, kModeMaster);
    if ((result = channel.Result()) != kTokenOk) return result;
    // A token without a flash disk has no layout to correct; a failed
    // correction of a layout that was found ends the operation.
    bool noLayout = false;
    if ((result = FixFactoryFlashLayout(&noLayout)) != kTokenOk && !noLayout) return result;
    // RegisterToken stored the applet's own identifier; the source's now replaces it. The member
    // follows only after the card has accepted the write.
    if (request.type == kOperationClear) {
        if ((result = PutData(kTagStoredId, TokenIdToBytes(request.sourceId))) != kTokenOk) return result;
        storedId = request.sourceId;
    }
    if (request.settingsGiven && (result = WriteSettings(*this, master, request, before)) != kTokenOk)
        return result;
    if (request.modelGiven && (result = WriteModel(*this, request)) != kTokenOk) return result;
    if (request.lockGiven && (result = ApplyLock(*this, request)) != kTokenOk) return result;
    if (request.pivKeysGiven && (result = ApplyPivKeys(*this, request)) != kTokenOk) return result;
    for (PivSlotOperation& operation : request.pivSlotOperations) {
        if ((result = ApplyPivSlotOperation(operation)) != kTokenOk) return result;
    }
    if (request.flashGiven && (result = ApplyFlash(*this, request)) != kTokenOk) return result;
    if (request.GroupListGiven()) {
        // With settings this is the level after the offline rule, which is why WriteSettings has
        // to run earlier. Without them it is the token's recorded level, as the request's was
        // overwritten at the start.
        PrepareRequestGroups(request.groups,
                             request.settingsGiven ? request.securityLevel : before.securityLevel);
        // The list is not empty even for a full modification without groups, because the
        // preparation has added Everyone.
        result = DistributeGroups(master, request.groups, request.fullModification,
                                  request.type != kOperationRegister);
        if (result != kTokenOk) return result;
    }
    // Zero leaves the mode alone. The switch comes after the layout and attributes are written.
    if (request.finalFlashMode != 0 && (result = SetFlashMode(request.finalFlashMode)) != kTokenOk)
        return result;
    return kTokenOk;
}

}  // namespace Varnock
