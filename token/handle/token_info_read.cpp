// Token::GetInfo: the selected token's record, read as the flags ask.
#include <algorithm>

#include "platform/settings.h"
#include "token/card/applet_versions.h"
#include "token/card/card_support.h"
#include "token/features/credential_references.h"
#include "token/master/management_info.h"
#include "token/features/piv_objects.h"
#include "token/handle/session_level.h"
#include "token/handle/token_handle.h"
#include "token/handle/token_state.h"

namespace Varnock {
namespace {

// The three questions lie in consecutive objects from here: question 1 in 0x5FC503, question 3 in
// 0x5FC505.
inline constexpr uint32_t kQuestionObjectFirst = 0x5FC503;
// The flags that read the management information.
inline constexpr uint32_t kInfoReadsManagement = kInfoManagement | kInfoKeyBlobs | kInfoGroups | kInfoServer;

// Reads the description even when only the questions were asked for. Failures here put a fallback
// text or leave a default in the record; they do not make it invalid.
void ReadDescriptionAndQuestions(CardConnection& card, TokenInfo& info, uint32_t flags) {
    std::string description;
    if (card.ReadDataObjectText(kTagDescription, description) != kTokenOk) {
        info.displayText = DescriptionUnavailableText();
    } else {
        SetDescription(info, std::move(description), info.kind == kTokenKindServerToken);
    }
    if ((flags & kInfoQuestions) == 0) return;
    for (int n = 1; n <= 3; ++n) {
        // A question is read only when the token has the matching answer reference; otherwise its
        // entry keeps the default text.
        if (card.QueryReference(AnswerReference(n, card.version))) {
            card.ReadDataObjectText(kQuestionObjectFirst + static_cast<uint32_t>(n - 1),
                                    info.questions[n - 1]);
        }
    }
    SettleQuestions(info);
    int64_t stamp = 0;
    if (card.GetTimeStamp(stamp) == kTokenOk) info.pinTimeStamp = stamp;
}

// Sizes arrive in KiB and are stored in MiB, rounded down: 1536 becomes 1, and anything under 1024
// becomes 0.
void ReadFlash(CardConnection& card, TokenInfo& info) {
    bool startMoved = false;
    const FlashState flash = card.GetFlashState(&startMoved);
    info.flashTotal = flash.capacityKib / 1024;
    info.flashState = flash.mode;
    info.flashLayoutFlag = startMoved ? 1 : 0;
    info.flashPartition = flash.sizeKib / 1024;
    info.flashAttributes = {flash.attribute1, flash.attribute2, flash.attribute3};
}

std::string DefaultVaultServer() {
    std::string server;
    Platform::DeploymentSettings::Get().GetString("token", "default_vault_server", server);
    return server;
}

// Joins the groups of the management information with the card's two group lists. A list that
// cannot be read makes the whole record invalid, but what was gathered from the other sources is
// kept.
void ReadGroups(CardConnection& card, const ManagementInfo& management, TokenInfo& info) {
    for (const TokenGroup& group : management.groups) {
        (group.name.empty() ? info.unnamedGroups : info.namedGroups).push_back(group);
    }
    const GroupList first = card.ReadGroupList(false);
    info.valid = info.valid && first.valid;
    for (const TokenGroup& group : first.groups) {
        // A name already taken from the management information wins over the one in this list, and
        // nameless entries are dropped.
        if (!group.name.empty() && !HasGroup(info.namedGroups, group.id)) info.namedGroups.push_back(group);
    }
    const GroupList second = card.ReadGroupList(true);
    info.valid = info.valid && second.valid;
    for (const TokenGroup& group : second.groups) {
        // Here a group is first offered to MergeGroup with the names found so far, and appended
        // only when that reports no match.
        if (!group.name.empty() && !MergeGroup(group, info.namedGroups)) info.namedGroups.push_back(group);
    }
    // This has to wait until both lists are in. A group without a name in the management
    // information but named in either list ends up among the named ones only, not in both.
    std::erase_if(info.unnamedGroups,
                  [&](const TokenGroup& group) { return HasGroup(info.namedGroups, group.id); });
    // Sorting comes after the last append, since the steps above add groups at the end in the
    // order they were read.
    SortGroupsByName(info.namedGroups);
    info.groupText8C = second.text8C;
    info.groupText8D = second.text8D;
}

// Copies the management information into the record. An invalid read clears the valid flag but
// does not stop the copying, so a caller must look at that flag before using these fields.
void ReadManagement(CardConnection& card, TokenInfo& info, uint32_t flags) {
    const ManagementInfo management = card.ReadManagementInfo();
    info.valid = info.valid && management.valid;
    auto idOf = [](const RegistrationBlob& blob) {
        TokenId id;
        // The first five bytes of a registration blob are taken as its token identifier.
        std::copy(blob.begin(), blob.begin() + 5, id.bytes.begin());
        return id;
    };
    // A null identifier at the start of blob84 means not registered, whatever the rest of the blob
    // holds.
    info.registered = IsNullTokenId(idOf(management.blob84)) ? 0 : 1;
    info.blob83Id = idOf(management.blob83);
    info.blob82Id = idOf(management.blob82);
    info.registrarName = management.name88;
    info.name87 = management.name87;
    info.value8F = management.value8F;
    info.offlineDeadline = management.offlineDeadline;
    info.offlineMaximum = management.maxOfflineUses;
    if (flags & kInfoServer) {
        info.server =
            management.managementServer.empty() ? DefaultVaultServer() : management.managementServer;
    }
    if (flags & kInfoKeyBlobs) {
        if (info.kind == kTokenKindOrdinary || info.kind == kTokenKindMaster) {
            // The buffer is blob84, then blob83, then for a Master its block. Readers have to
            // split it by position, so the order must stay.
            auto& blobs = info.registrationBlobs;
            blobs.assign(management.blob84.begin(), management.blob84.end());
            blobs.insert(blobs.end(), management.blob83.begin(), management.blob83.end());
            if (info.kind == kTokenKindMaster) {
                std::vector<uint8_t> block(kMasterBlockSize);
                if (card.ReadMasterBlock(block.data()) == kTokenOk) {
                    blobs.insert(blobs.end(), block.begin(), block.end());
                } else {
                    // A Master's blobs are given complete or not at all: without its block, the
                    // two already stored are dropped too.
                    blobs.clear();
                }
            }
        }
        if (!IsNullTokenId(info.blob82Id))
            info.blob82.assign(management.blob82.begin(), management.blob82.end());
    }
    // Runs last and can still clear the valid flag set from the management read above.
    if (flags & kInfoGroups) ReadGroups(card, management, info);
}

void ReadPivInventory(CardConnection& card, TokenInfo& info) {
    info.pivDataPresent = card.HasPivData(false) ? 1 : 0;
    // The version decides both how many slots are read and which object tag each slot has, so the
    // same flag goes into both choices.
    const bool newLayout = card.version >= kVersionNewReferences;
    const int slots = newLayout ? kPivSlots : kPivSlotsLegacy;
    for (int slot = 0; slot < slots; ++slot) {
        std::vector<uint8_t>& object = info.slotCertificates[static_cast<size_t>(slot)];
        // A slot that cannot be read is treated as empty, so the count below covers only slots
        // that gave data.
        if (card.GetData(PivSlotObjectTag(slot, newLayout), object) != kTokenOk) object.clear();
        if (!object.empty()) ++info.certificates;
    }
}

}  // namespace

TokenInfo Token::GetInfo(uint32_t flags) {
    StateLockGuard guard(state_->lock.get());
    TokenState& s = *state_;
    TokenInfo info = DefaultTokenInfo();
    // Only this exact value is answered from the handle's state, with no session and no card
    // command. Combined with another flag it takes the full path below.
    if (flags == kInfoState) {
        info.rights = s.credentials.rights;
        info.appletId = s.selectedId;
        info.storedId = s.storedId;
        info.version = s.version;
        info.securityLevel = s.securityLevel;
        info.value8C = s.value8C;
        if (!s.model.empty()) info.model = s.model;
        info.kind = ClassifyTokenId(s.selectedId);
        return info;
    }
    // No rights are asked for, so the information can be read without a verified PIN. The level
    // must be open before the reads that follow.
    SessionLevel level(*this, 0);
    info.valid = level.Result() == kTokenOk ? 1 : 0;
    if (!info.valid) {
        if (level.Result() == kTokenNotProvisioned) info.displayText = NotProvisionedText();
        return info;
    }
    CardConnection& card = s.card;
    info.rights = s.credentials.rights;
    // From here the identity comes from the card itself, while the security level, value8C and
    // model are those stored when the token was selected.
    info.kind = AppletKindCode(card.appletId);
    info.appletId = card.appletId;
    info.storedId = card.GetStoredId();
    info.version = static_cast<uint8_t>(card.version);
    info.securityLevel = s.securityLevel;
    info.value8C = s.value8C;
    if (!s.model.empty()) info.model = s.model;

    if (flags & (kInfoDescription | kInfoQuestions)) ReadDescriptionAndQuestions(card, info, flags);
    // On an older version the flash fields silently keep their defaults, even when the flag asks
    // for them.
    if ((flags & kInfoFlash) && card.version >= kVersionSecurityState) ReadFlash(card, info);
    if (flags & kInfoReadsManagement) ReadManagement(card, info, flags);
    if (flags & kInfoPiv) ReadPivInventory(card, info);
    return info;
}

}  // namespace Varnock
