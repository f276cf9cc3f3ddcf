// A Master giving a token groups: the full list to a token registered to it,
// or additions only to a token registered elsewhere whose owner verified an
// answer. Methods of the target, with the Master as partner.
#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/card_support.h"
#include "token/master/master_channel.h"
#include "token/master/master_rules.h"
#include "token/master/operation_request.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsChangeReference = 0x24;
constexpr uint8_t kP1RemoveKey = 0x0C;
constexpr uint8_t kReferenceGroupKey = 0xA0;
constexpr int kModeAddGroups = 4;

// The pointer leads into groups itself and holds only until that vector is changed; null means no
// such identifier.
const TokenGroup* Find(const std::vector<TokenGroup>& groups, const TokenId& id) {
    const int at = FindGroup(groups, id);
    return at < 0 ? nullptr : &groups[static_cast<size_t>(at)];
}

// 24 0C A0 with the group's identifier; a key that was not there counts as removed.
int RemoveGroupKey(CardConnection& token, const TokenId& id) {
    std::vector<uint8_t> data = TokenIdToBytes(id);
    const int result = token.SendCommand(kInsChangeReference, kP1RemoveKey, kReferenceGroupKey, data);
    return result == kTokenNotProvisioned ? kTokenOk : result;
}

}  // namespace

// Keys are transferred first and the records written afterwards, from next and nextList. requested
// is changed for the caller: it gains the everyone group and a Master's own sub-identifier groups,
// and a failed transfer sets a held group's flags back. The final kTokenNotProvisioned means that
// the records were written but some group was not given as asked.
int CardConnection::DistributeGroups(CardConnection& master, std::vector<TokenGroup>& requested, bool replace,
                                     bool notRegistration) {
    // Too many for any token: refused before a command is sent.
    if (requested.size() > kMaxRequestGroups) return kTokenNoMemory;
    std::vector<TokenGroup> masterGroups;
    int failed = kTokenOk;
    master.CollectGroups(masterGroups, false, true, &failed);
    if (failed != kTokenOk) return failed;
    if (masterGroups.empty()) return kTokenAbsent;
    ManagementInfo info;
    GroupList list;
    if ((failed = ReadManagementInfo(info)) != kTokenOk || (failed = ReadGroupList(false, list)) != kTokenOk)
        return failed;
    // The reads return kTokenOk for an object that is not on the card, so only valid tells that
    // case apart.
    if (!info.valid || !list.valid) return kTokenAbsent;

    if (!HasGroup(requested, kEveryoneGroupId))
        requested.push_back(TokenGroup{kEveryoneGroupId, kEveryoneName, 1});
    // Copied whole, so that the write below carries the other fields through and changes only the
    // groups.
    ManagementInfo next = info;
    next.groups.clear();
    GroupList nextList = list;
    nextList.groups.clear();

    // A Master token keeps the groups of its own sub-identifiers.
    const TokenId id = GetStoredId();
    if (IsMasterKindByte(appletId.bytes[0])) {
        for (const TokenGroup& group : info.groups) {
            // Without this, a replace would remove the keys of these groups below.
            if (!HasGroup(requested, group.id) && IsSubIdentifierOf(group.id, id)) requested.push_back(group);
        }
    }

    int result;
    if (replace) {
        // Checked again because requested may have grown: a full list that lacked the everyone
        // group is now one over.
        if (requested.size() > kMaxRequestGroups) return kTokenNoMemory;
        for (const auto* source : {&info.groups, &list.groups}) {
            for (const TokenGroup& group : *source) {
                if (HasGroup(requested, group.id)) continue;
                // A group in both records comes up twice; the second removal finds no key, which
                // RemoveGroupKey counts as success.
                if ((result = RemoveGroupKey(*this, group.id)) != kTokenOk) return result;
            }
        }
    } else {
        for (const TokenGroup& group : info.groups) {
            if (!HasGroup(requested, group.id)) next.groups.push_back(group);
        }
        for (const TokenGroup& group : list.groups) {
            if (!HasGroup(requested, group.id)) nextList.groups.push_back(group);
        }
        if (requested.size() + next.groups.size() + nextList.groups.size() > kMaxRequestGroups)
            return kTokenNoMemory;
    }

    bool partial = false;
    for (TokenGroup& group : requested) {
        // next and nextList hold no requested group before this loop, so a hit here is an
        // identifier repeated in requested.
        if (HasGroup(next.groups, group.id) || HasGroup(nextList.groups, group.id)) continue;
        const TokenGroup* held = Find(info.groups, group.id);
        if (HasGroup(masterGroups, group.id)) {
            next.groups.push_back(group);
            // With equal flags no key is transferred; a changed name needs only the new entry.
            if (held && held->flags == group.flags) continue;
            if (master.TransferKey(*this, group.id, group.flags, false) == kTokenOk) continue;
            partial = true;
            // After a failed transfer a held group keeps its old flags but takes the requested
            // name; one not held is taken out of next again.
            if (held) {
                group.flags = held->flags;
                next.groups.back().flags = held->flags;
            } else {
                next.groups.pop_back();
            }
        } else if (held) {
            // The Master does not list this group, so the old entry stays, name and flags
            // included.
            next.groups.push_back(*held);
        } else if (const TokenGroup* listed = Find(list.groups, group.id)) {
            nextList.groups.push_back(*listed);
        } else if (!notRegistration) {
            partial = true;
        }
    }

    if ((result = WriteManagementInfo(next, false)) != kTokenOk) return result;
    if ((result = WriteGroupList(nextList, false, false)) != kTokenOk) return result;
    if ((result = SyncKeysToMaster(master, false)) != kTokenOk) return result;
    return partial ? kTokenNotProvisioned : kTokenOk;
}

int CardConnection::AddGroupsToUnregisteredToken(CardConnection& master,
                                                 const std::vector<TokenGroup>& groups,
                                                 const ManagementInfo& info) {
    if (groups.empty()) return kTokenOk;
    if (groups.size() > kMaxRequestGroups) return kTokenNoMemory;
    CardTransactionScope hold(master);
    GroupList list;
    if (const int read = ReadGroupList(false, list); read != kTokenOk) return read;
    if (!info.valid || !list.valid) return kTokenAbsent;

    GroupList sized = list;
    // A trial on a copy: the list with every new group added is measured before the channel is
    // opened, while list itself has a group appended only after its key was transferred. Groups
    // already in info are skipped in both loops.
    for (const TokenGroup& group : groups) {
        if (!MergeGroup(group, sized.groups) && !HasGroup(info.groups, group.id))
            sized.groups.push_back(group);
    }
    int result = WriteGroupList(sized, false, true);
    if (result != kTokenOk) return result;

    MasterChannel channel(*this, master, kModeAddGroups);
    if ((result = channel.Result()) != kTokenOk) return result;
    for (const TokenGroup& group : groups) {
        if (MergeGroup(group, list.groups) || HasGroup(info.groups, group.id)) continue;
        if ((result = master.TransferKey(*this, group.id, group.flags, false)) != kTokenOk) break;
        list.groups.push_back(group);
    }
    // Written after a failed transfer too, so that keys already given are on record: if the second
    // of three new groups fails, the list still gains the first. A failed write takes precedence
    // over the transfer's result.
    const int written = WriteGroupList(list, false, false);
    return written != kTokenOk ? written : result;
}

}  // namespace Varnock
