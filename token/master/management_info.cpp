/*
 * Turns the management information, the group lists and the Master block into TLV bytes and back,
 * without touching a card. Each encoder appends its fields and wraps them in one outer element
 * last; each decoder enters that element and looks the fields up by tag. The two records with
 * groups share AppendGroups and ReadGroups, told apart by the tag for the flags. Their decoders
 * set valid and leave missing fields at the defaults, while DecodeMasterBlock reports unsuitable
 * content as an error.
 */
#include "token/master/management_info.h"

#include <algorithm>
#include <cstring>

#include "token/card/tlv.h"
#include "token/token_result.h"

namespace Varnock {

namespace {

constexpr uint32_t kTagManagement = 0x79;
constexpr uint32_t kTagGroups = 0x7C;
// The same number means different things at different levels: 89 is a group identifier inside 7C
// but flag89 directly inside 79, so a lookup must run at the right level.
constexpr uint32_t kTagGroupId = 0x89;
constexpr uint32_t kTagGroupName = 0x8A;
// Group flags: 8B inside the management information, 8E inside a group list
// (where 8B carries the extra texts).
constexpr uint32_t kTagInfoGroupFlags = 0x8B;
constexpr uint32_t kTagListGroupFlags = 0x8E;
constexpr uint32_t kTagListExtraText = 0x8B;
constexpr uint32_t kTagMasterBlob = 0x80;
constexpr uint8_t kDefaultGroupFlags = 1;

void AppendGroups(TlvBuffer& out, const std::vector<TokenGroup>& groups, uint32_t flagsTag) {
    for (const TokenGroup& group : groups) {
        // The identifier must come first, as ReadGroups starts a new entry at each 89.
        out.AppendBytes(kTagGroupId, group.id.bytes.data(), group.id.bytes.size());
        out.AppendString(kTagGroupName, group.name);
        // Flags of 1 are left out; ReadGroups then leaves what TokenGroup starts with, so that
        // default and this one have to agree.
        if (group.flags != kDefaultGroupFlags) out.AppendInteger(flagsTag, group.flags);
    }
}

// The flags value's last byte; an empty value (how flags 0 are written) is 0.
uint8_t FlagsOf(const TlvReader& reader) {
    // The length test keeps the index from wrapping below 0; a value of 01 04 gives 4.
    return reader.ValueLength() ? reader.Value()[reader.ValueLength() - 1] : 0;
}

// Group entries from the first 89 of the level on; an 89 that is not five
// bytes long ends the list.
std::vector<TokenGroup> ReadGroups(TlvReader level, uint32_t flagsTag) {
    std::vector<TokenGroup> groups;
    if (!level.Find(kTagGroupId)) return groups;
    while (level.Tag() == kTagGroupId && level.ValueLength() == 5) {
        TokenGroup group;
        std::copy_n(level.Value(), 5, group.id.bytes.begin());
        bool more = false;
        // Runs to the next 89 or the end of the level, so in a group list the last group's pass
        // also crosses the 8B, 8C and 8D texts. They are ignored because flagsTag is 8E there;
        // with 8B, the last byte of a text would become the flags.
        while (level.Next()) {
            if (level.Tag() == kTagGroupId) {
                more = true;
                break;
            }
            if (level.Tag() == kTagGroupName) group.name = level.GetString();
            if (level.Tag() == flagsTag) group.flags = FlagsOf(level);
        }
        groups.push_back(std::move(group));
        if (!more) break;
    }
    return groups;
}

void CopyBlob(const TlvReader& reader, RegistrationBlob& blob) {
    // A blob of another length is ignored, so the decoded record keeps its all-FF default.
    if (reader.ValueLength() == kRegistrationBlobSize) std::copy_n(reader.Value(), blob.size(), blob.begin());
}

}  // namespace

RegistrationBlob AbsentRegistrationBlob() {
    RegistrationBlob blob;
    blob.fill(0xFF);
    return blob;
}

std::vector<uint8_t> EncodeManagementInfo(const ManagementInfo& info) {
    TlvBuffer out(512);
    // 8C, 8D and 8E first: the model query reads only the object's head.
    if (info.modelCode != 0) out.AppendInteger(0x8C, static_cast<uint32_t>(info.modelCode));
    if (info.securityLevel != kLevelPin) out.AppendInteger(0x8D, info.securityLevel);
    if (!info.modelName.empty()) out.AppendString(0x8E, info.modelName);
    out.AppendInteger(0x80, info.strongPinRequired);
    out.AppendInteger(0x81, static_cast<uint32_t>(info.pinStampOffsetDays));
    out.AppendBytes(0x82, info.blob82.data(), info.blob82.size());
    out.AppendBytes(0x83, info.blob83.data(), info.blob83.size());
    out.AppendBytes(0x84, info.blob84.data(), info.blob84.size());
    out.AppendString(0x87, info.name87);
    out.AppendString(0x88, info.name88);
    out.AppendInteger(0x89, info.flag89);
    // Widened with its sign: -1 is passed as 64 one bits, while pinStampOffsetDays above passes
    // 32. The decoder's cast to int32_t gives -1 for both.
    out.AppendInteger(0x8F, static_cast<uint64_t>(static_cast<int64_t>(info.value8F)));
    out.AppendString(0x90, info.managementServer);
    // All 64 bits are passed on, but decoding keeps 32: 0x100000005 comes back as 5.
    out.AppendInteger(0x91, static_cast<uint64_t>(info.offlineDeadline));
    out.AppendInteger(0x92, static_cast<uint64_t>(static_cast<int64_t>(info.maxOfflineUses)));

    TlvBuffer groups(256);
    AppendGroups(groups, info.groups, kTagInfoGroupFlags);
    out.AppendBytes(kTagGroups, groups.Data(), groups.Size());
    out.Enclose(kTagManagement);
    return out.Release();
}

ManagementInfo DecodeManagementInfo(const std::vector<uint8_t>& content) {
    ManagementInfo info;
    info.valid = 1;
    TlvReader reader(content, true);
    if (!reader.Find(kTagManagement) || !reader.Enter()) return info;

    if (reader.Find(0x8C)) info.modelCode = static_cast<int32_t>(reader.GetInteger());
    if (reader.Find(0x8D)) info.securityLevel = static_cast<uint8_t>(reader.GetInteger());
    if (reader.Find(0x8E)) info.modelName = reader.GetString();
    // Any nonzero number becomes 1 and is written back as 1.
    if (reader.Find(0x80)) info.strongPinRequired = reader.GetInteger() != 0;
    if (reader.Find(0x81)) info.pinStampOffsetDays = static_cast<int32_t>(reader.GetInteger());
    if (reader.Find(0x82)) CopyBlob(reader, info.blob82);
    if (reader.Find(0x83)) CopyBlob(reader, info.blob83);
    if (reader.Find(0x84)) CopyBlob(reader, info.blob84);
    if (reader.Find(0x87)) info.name87 = reader.GetString();
    if (reader.Find(0x88)) info.name88 = reader.GetString();
    if (reader.Find(0x89)) info.flag89 = reader.GetInteger() != 0;
    if (reader.Find(0x8F)) info.value8F = static_cast<int32_t>(reader.GetInteger());
    if (reader.Find(0x90)) info.managementServer = reader.GetString();
    // Only the low half of the deadline is kept, as every token reader does.
    if (reader.Find(0x91)) info.offlineDeadline = static_cast<uint32_t>(reader.GetInteger());
    if (reader.Find(0x92)) info.maxOfflineUses = static_cast<int32_t>(reader.GetInteger());
    // Taken last, because Enter moves the reader inside 7C, where 89 is a group identifier.
    if (reader.Find(kTagGroups) && reader.Enter()) info.groups = ReadGroups(reader, kTagInfoGroupFlags);
    return info;
}

std::vector<uint8_t> EncodeGroupList(const GroupList& list) {
    TlvBuffer out(512);
    AppendGroups(out, list.groups, kTagListGroupFlags);
    for (const std::string& text : list.extraTexts) out.AppendString(kTagListExtraText, text);
    out.AppendString(0x8C, list.text8C);
    out.AppendString(0x8D, list.text8D);
    out.Enclose(kTagGroups);
    return out.Release();
}

GroupList DecodeGroupList(const std::vector<uint8_t>& content) {
    GroupList list;
    list.valid = 1;
    TlvReader reader(content, true);
    if (!reader.Find(kTagGroups) || !reader.Enter()) return list;
    list.groups = ReadGroups(reader, kTagListGroupFlags);
    if (reader.Find(kTagListExtraText)) {
        // Find already stands on the first text, so it is taken before FindNext moves on.
        do {
            list.extraTexts.push_back(reader.GetString());
        } while (reader.FindNext(kTagListExtraText));
    }
    if (reader.Find(0x8C)) list.text8C = reader.GetString();
    if (reader.Find(0x8D)) list.text8D = reader.GetString();
    return list;
}

std::vector<TokenGroup> GroupsNamedDifferently(const std::vector<TokenGroup>& current,
                                               const std::vector<TokenGroup>& given) {
    std::vector<TokenGroup> out;
    for (const TokenGroup& group : given) {
        const int at = FindGroup(current, group.id);
        // An identifier enters out with its first differing entry: if the current name is x and
        // the flags agree, given names x, y and z yield only y.
        if (at < 0 || FindGroup(out, group.id) >= 0) continue;
        const TokenGroup& entry = current[static_cast<size_t>(at)];
        if (entry.name != group.name || entry.flags != group.flags) out.push_back(group);
    }
    return out;
}

std::vector<uint8_t> EncodeMasterBlock(const uint8_t block[kMasterBlockSize]) {
    // The 8 extra bytes are the two headers: 80 82 0D 0B before the 3339 bytes and 79 82 0D 0F
    // before the resulting 3343.
    TlvBuffer out(kMasterBlockSize + 8);
    out.AppendBytes(kTagMasterBlob, block, kMasterBlockSize);
    out.Enclose(kTagManagement);
    return out.Release();
}

int DecodeMasterBlock(const std::vector<uint8_t>& content, uint8_t block[kMasterBlockSize]) {
    TlvReader reader(content, true);
    if (!reader.Find(kTagManagement) || !reader.Enter() || !reader.Find(kTagMasterBlob) ||
        reader.ValueLength() != kMasterBlockSize) {
        return kTokenNotProvisioned;
    }
    // The length was checked above, so the copy fills block exactly.
    std::memcpy(block, reader.Value(), kMasterBlockSize);
    return kTokenOk;
}

}  // namespace Varnock
