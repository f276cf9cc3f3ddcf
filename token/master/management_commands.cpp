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

void AppendNew(std::vector<TokenGroup>& out, const std::vector<TokenGroup>& groups, bool includeUnnamed) {
    for (const TokenGroup& group : groups) {
        if ((includeUnnamed || !group.name.empty()) && !HasGroup(out, group.id)) out.push_back(group);
    }
}

}  // namespace

ManagementInfo CardConnection::ReadManagementInfo() {
    std::vector<uint8_t> content;
    if (GetData(kTagManagementInfo, content) != kTokenOk) return ManagementInfo{};
    return DecodeManagementInfo(content);
}

int CardConnection::WriteManagementInfo(const ManagementInfo& info, bool checkOnly) {
    const std::vector<uint8_t> encoded = EncodeManagementInfo(info);
    // Callers check first; the write itself leaves the size to the token.
    if (checkOnly) return encoded.size() > kManagementInfoMaxEncoded ? kTokenNoMemory : kTokenOk;
    return PutData(kTagManagementInfo, encoded);
}

GroupList CardConnection::ReadGroupList(bool second) {
    std::vector<uint8_t> content;
    if (GetData(GroupListTag(second), content) != kTokenOk) return GroupList{};
    return DecodeGroupList(content);
}

int CardConnection::WriteGroupList(const GroupList& list, bool second, bool checkOnly) {
    const std::vector<uint8_t> encoded = EncodeGroupList(list);
    if (checkOnly) return encoded.size() > kGroupListMaxEncoded ? kTokenNoMemory : kTokenOk;
    return PutData(GroupListTag(second), encoded);
}

int CardConnection::ReadMasterBlock(uint8_t block[kMasterBlockSize]) {
    std::vector<uint8_t> content;
    const int result = GetData(kTagMasterBlock, content);
    if (result != kTokenOk) return result;
    return DecodeMasterBlock(content, block);
}

int CardConnection::WriteMasterBlock(const uint8_t block[kMasterBlockSize]) {
    std::vector<uint8_t> content = EncodeMasterBlock(block);
    Platform::WipeSecretOnExit wipe(content);
    return PutData(kTagMasterBlock, content);
}

int CardConnection::CollectGroups(std::vector<TokenGroup>& out, bool includeUnnamed, bool mergeSecond) {
    out.clear();
    for (const TokenGroup& group : ReadManagementInfo().groups) {
        if (includeUnnamed || !group.name.empty()) out.push_back(group);
    }
    AppendNew(out, ReadGroupList(false).groups, includeUnnamed);
    if (mergeSecond) {
        for (const TokenGroup& group : ReadGroupList(true).groups) {
            if (group.name.empty()) continue;
            if (!MergeGroup(group, out)) out.push_back(group);
        }
    }
    SortGroupsByName(out);
    return static_cast<int>(out.size());
}

}  // namespace Varnock
