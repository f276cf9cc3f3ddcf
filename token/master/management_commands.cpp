// Reading and writing the management information, the group lists and the
// Master block on the card, and the merge of all group sources.
#include <algorithm>

#include "token/card/card_connection.h"
#include "token/card/card_support.h"

namespace Varnock {

namespace {

uint32_t GroupListTag(bool second) {
    return second ? kTagSecondGroupList : kTagFirstGroupList;
}

// Entries already in out win, and a repeat within groups is dropped as well.
void AppendNew(std::vector<TokenGroup>& out, const std::vector<TokenGroup>& groups, bool includeUnnamed) {
    for (const TokenGroup& group : groups) {
        if ((includeUnnamed || !group.name.empty()) && !HasGroup(out, group.id)) out.push_back(group);
    }
}

}  // namespace

// A failed read and a missing object look the same here, both with valid 0; the other overload
// tells them apart.
ManagementInfo CardConnection::ReadManagementInfo() {
    ManagementInfo info;
    if (ReadManagementInfo(info) != kTokenOk) return ManagementInfo{};
    return info;
}

// An object that is not on the card is no failure: the result is kTokenOk and valid stays 0.
// Content that was read gives valid 1, whatever it holds.
int CardConnection::ReadManagementInfo(ManagementInfo& info) {
    info = ManagementInfo{};
    std::vector<uint8_t> content;
    const int result = GetData(kTagManagementInfo, content);
    if (result == kTokenNotFound) return kTokenOk;
    if (result != kTokenOk) return result;
    info = DecodeManagementInfo(content);
    return kTokenOk;
}

// checkOnly encodes without sending anything: 4090 bytes pass, 4091 give kTokenNoMemory.
int CardConnection::WriteManagementInfo(const ManagementInfo& info, bool checkOnly) {
    const std::vector<uint8_t> encoded = EncodeManagementInfo(info);
    // Callers check first; the write itself leaves the size to the token.
    if (checkOnly) return encoded.size() > kManagementInfoMaxEncoded ? kTokenNoMemory : kTokenOk;
    return PutData(kTagManagementInfo, encoded);
}

GroupList CardConnection::ReadGroupList(bool second) {
    GroupList list;
    if (ReadGroupList(second, list) != kTokenOk) return GroupList{};
    return list;
}

int CardConnection::ReadGroupList(bool second, GroupList& list) {
    list = GroupList{};
    std::vector<uint8_t> content;
    const int result = GetData(GroupListTag(second), content);
    if (result == kTokenNotFound) return kTokenOk;
    if (result != kTokenOk) return result;
    list = DecodeGroupList(content);
    return kTokenOk;
}

int CardConnection::WriteGroupList(const GroupList& list, bool second, bool checkOnly) {
    const std::vector<uint8_t> encoded = EncodeGroupList(list);
    if (checkOnly) return encoded.size() > kGroupListMaxEncoded ? kTokenNoMemory : kTokenOk;
    return PutData(GroupListTag(second), encoded);
}

// Unlike the reads above, this one reports a missing object as kTokenNotFound. block is written
// only on success.
int CardConnection::ReadMasterBlock(uint8_t block[kMasterBlockSize]) {
    std::vector<uint8_t> content;
    const int result = GetData(kTagMasterBlock, content);
    if (result != kTokenOk) return result;
    return DecodeMasterBlock(content, block);
}

int CardConnection::WriteMasterBlock(const uint8_t block[kMasterBlockSize]) {
    std::vector<uint8_t> content = EncodeMasterBlock(block);
    // The encoded copy of the block is wiped on every way out, a failed PutData included.
    Platform::WipeSecretOnExit wipe(content);
    return PutData(kTagMasterBlock, content);
}

// A failed read does not end the collection: groups from the other objects are still returned and
// counted. A caller that needs the full set has to pass failed and check it, as DistributeGroups
// does.
int CardConnection::CollectGroups(std::vector<TokenGroup>& out, bool includeUnnamed, bool mergeSecond,
                                  int* failed) {
    out.clear();
    int firstFailure = kTokenOk;
    auto note = [&](int result) {
        // Later failures do not overwrite the first: results of kTokenOk, A and B leave A.
        if (firstFailure == kTokenOk) firstFailure = result;
    };
    ManagementInfo info;
    note(ReadManagementInfo(info));
    for (const TokenGroup& group : info.groups) {
        if (includeUnnamed || !group.name.empty()) out.push_back(group);
    }
    GroupList first, second;
    note(ReadGroupList(false, first));
    AppendNew(out, first.groups, includeUnnamed);
    if (mergeSecond) {
        note(ReadGroupList(true, second));
        for (const TokenGroup& group : second.groups) {
            // Unnamed groups of the second list are left out even when includeUnnamed is set.
            if (group.name.empty()) continue;
            if (!MergeGroup(group, out)) out.push_back(group);
        }
    }
    SortGroupsByName(out);
    if (failed) *failed = firstFailure;
    return static_cast<int>(out.size());
}

}  // namespace Varnock
