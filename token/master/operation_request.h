// The request of a Master operation (register, duplicate, modify, distribute
// groups, clear), filled by the Master dialogs, a management policy or a
// remote key request, and one PIV slot request carried inside it.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "token/token_id.h"

namespace Varnock {

enum TokenOperationType : int32_t {
    kOperationRegister = 0,
    kOperationDuplicate = 1,
    kOperationModify = 2,
    kOperationDistributeGroups = 3,
    kOperationClear = 4,
};

enum PivSlotOperationKind : uint8_t {
    kPivStoreCertificate = 0,
    kPivImportKey = 1,
    kPivGenerateKey = 2,
    kPivClearSlot = 3,
};

enum PivAlgorithm : uint8_t {
    kPivRsa1024 = 6,
    kPivRsa2048 = 7,
    kPivEccP256 = 0x11,
    kPivEccP384 = 0x14,
};

// Positions of the key parts. RSA uses all seven; ECC only the private
// scalar (in d's place) and the point's X and Y (in p's and q's places).
enum PivKeyPart : int {
    kPartN = 0,
    kPartD = 1,
    kPartP = 2,
    kPartQ = 3,
    kPartDp = 4,
    kPartDq = 5,
    kPartQinv = 6,
    kPartEccScalar = kPartD,
    kPartEccX = kPartP,
    kPartEccY = kPartQ,
};
inline constexpr int kPivKeyParts = 7;

struct PivSlotOperation {
    uint8_t operation = kPivStoreCertificate;
    uint8_t algorithm = 0;
    uint8_t slot = 0;
    std::vector<uint8_t> certificate;
    int32_t compressed = 0;  // low byte not 0: the certificate is gzip-compressed
    int32_t publicExponent = 0;
    std::vector<uint8_t> parts[kPivKeyParts];  // big-endian numbers

    PivSlotOperation() = default;
    ~PivSlotOperation();  // the key parts are wiped
    PivSlotOperation(const PivSlotOperation&) = default;
    PivSlotOperation(PivSlotOperation&&) = default;
    PivSlotOperation& operator=(const PivSlotOperation&) = default;
    PivSlotOperation& operator=(PivSlotOperation&&) = default;
};

// Sizes of a duplicate's source blobs: blobs 84 and 83, followed for a Master
// or GrandMaster source by its Master block.
inline constexpr size_t kSourceBlobsToken = 106;
inline constexpr size_t kSourceBlobsMaster = 3445;
// Groups a token's lists may hold after an operation.
inline constexpr size_t kMaxRequestGroups = 248;

struct TokenOperationRequest {
    int32_t type = kOperationModify;

    uint8_t settingsGiven = 0;
    uint8_t securityLevel = 1;
    int32_t value8F = 0;
    std::string managementServer;
    int64_t offlineDeadline = 0;
    int32_t maxOfflineUses = 0;

    uint8_t modelGiven = 0;
    int32_t modelCode = 0;
    std::string modelName;

    uint8_t lockGiven = 0;
    std::string description;
    std::string pin;

    // 1: a registered Master rewrites personalization, settings and the
    // group list, whose groups replace the token's; 0: groups are only added.
    // A Master the token is not registered to is refused with it set.
    uint8_t fullModification = 0;
    std::vector<TokenGroup> groups;

    uint8_t pivKeysGiven = 0;
    std::vector<uint8_t> managementKey;  // empty or 24 bytes
    std::vector<uint8_t> puk;
    std::vector<PivSlotOperation> pivSlotOperations;

    uint8_t flashGiven = 0;
    // Read only when flashGiven is set (FF attribute: no such partition).
    uint8_t newLayout = 0;
    int32_t privateSizeMib = 0;  // first partition of a new layout, in MiB
    uint8_t flashAttribute1 = 0xFF;
    uint8_t flashAttribute2 = 0xFF;
    uint8_t flashAttribute3 = 0xFF;
    int32_t finalFlashMode = 0;

    TokenId sourceId{{0, 0, 0, 0, 0}};
    std::vector<uint8_t> sourceBlobs;
    std::vector<uint8_t> sourceBlob82;
    std::string sourceName88;

    // Whether the group step runs: groups to give, or a list to replace.
    bool GroupListGiven() const { return !groups.empty() || fullModification != 0; }

    TokenOperationRequest() = default;
    // The PIN and the PIV keys are wiped.
    ~TokenOperationRequest();
    TokenOperationRequest(const TokenOperationRequest&) = default;
    TokenOperationRequest(TokenOperationRequest&&) = default;
    TokenOperationRequest& operator=(const TokenOperationRequest&) = default;
    TokenOperationRequest& operator=(TokenOperationRequest&&) = default;
};

std::vector<uint8_t> TokenIdToBytes(const TokenId& id);

// Offline use (0x10) needs a deadline later than now: without one the level
// takes online approval (0x08) instead and the offline limits are cleared, in
// the request itself.
void ApplyOfflineRule(TokenOperationRequest& request, std::time_t now);

// A group's flags under a level: its bits 0x18 are replaced by the level's,
// and a flag with 0x10 also gets 0x01.
uint8_t GroupFlagsForLevel(uint8_t flags, uint8_t level);

}  // namespace Varnock
