// What a Master writes into a token: the management information (5FC506),
// the two group lists (5FC507, 5FC508) and a Master token's block of
// registration blobs (5FC509). These are the records and their encodings;
// the card reads and writes are in management_commands.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

inline constexpr uint32_t kTagFirstGroupList = 0x5FC507;
inline constexpr uint32_t kTagSecondGroupList = 0x5FC508;
inline constexpr uint32_t kTagMasterBlock = 0x5FC509;

// A token identifier followed by 48 bytes of its key, wrapped by the token
// that exported it. All FF when absent.
inline constexpr size_t kRegistrationBlobSize = 53;
using RegistrationBlob = std::array<uint8_t, kRegistrationBlobSize>;
RegistrationBlob AbsentRegistrationBlob();

// One blob for each of a Master's 63 sub-identifiers.
inline constexpr size_t kMasterBlockSubIds = 63;
inline constexpr size_t kMasterBlockSize = kMasterBlockSubIds * kRegistrationBlobSize;  // 3339

// Largest encoded 79 element of the management information and 7C element of
// a group list (tag, length and content) that the token takes.
inline constexpr size_t kManagementInfoMaxEncoded = 4090;
inline constexpr size_t kGroupListMaxEncoded = 4480;

// Security level bits.
inline constexpr uint8_t kLevelPin = 0x01;
inline constexpr uint8_t kLevelOnlineApproval = 0x08;
inline constexpr uint8_t kLevelOfflineUse = 0x10;

struct ManagementInfo {
    uint8_t valid = 0;                                   // 1 when the object was read
    int32_t modelCode = 0;                               // 8C
    uint8_t securityLevel = kLevelPin;                   // 8D
    std::string modelName;                               // 8E; replaces the model name when not empty
    std::vector<TokenGroup> groups;                      // 7C
    uint8_t strongPinRequired = 0;                       // 80
    int32_t pinStampOffsetDays = 0;                      // 81
    uint8_t flag89 = 0;                                  // 89, carried through
    int32_t value8F = 0;                                 // 8F, carried through
    std::string managementServer;                        // 90
    int64_t offlineDeadline = 0;                         // 91, seconds since 1970 UTC
    int32_t maxOfflineUses = 0;                          // 92
    RegistrationBlob blob82 = AbsentRegistrationBlob();  // the Master's own blob 83
    RegistrationBlob blob83 = AbsentRegistrationBlob();  // after the first key transfer
    RegistrationBlob blob84 = AbsentRegistrationBlob();  // before it
    std::string name87;                                  // the Master's name 88
    std::string name88;                                  // the Master's description
};

struct GroupList {
    uint8_t valid = 0;
    std::vector<TokenGroup> groups;
    std::vector<std::string> extraTexts;  // 8B, carried through
    std::string text8C;                   // personalization texts
    std::string text8D;
};

// The 79 element written as the content of 5FC506.
std::vector<uint8_t> EncodeManagementInfo(const ManagementInfo& info);
// From the content of 5FC506; valid is set (a content without 79 gives the
// defaults).
ManagementInfo DecodeManagementInfo(const std::vector<uint8_t>& content);

// The 7C element written as the content of 5FC507 or 5FC508.
std::vector<uint8_t> EncodeGroupList(const GroupList& list);
GroupList DecodeGroupList(const std::vector<uint8_t>& content);

// The given groups whose identifier is among the current ones and whose name
// or flags differ from the current entry, each identifier once.
std::vector<TokenGroup> GroupsNamedDifferently(const std::vector<TokenGroup>& current,
                                               const std::vector<TokenGroup>& given);

// 79 { 80 (the 3339 bytes) }.
std::vector<uint8_t> EncodeMasterBlock(const uint8_t block[kMasterBlockSize]);
// 0, or 6 when the content is not 79 { 80 } with a 3339-byte 80.
int DecodeMasterBlock(const std::vector<uint8_t>& content, uint8_t block[kMasterBlockSize]);

}  // namespace Varnock
