// Rules of the Master operations that need no card: whose a token is, the
// identifiers a Master token owns beside its own, the fixed keys every
// provisioning transfers, and how a request's groups are prepared.
#pragma once

#include <cstdint>
#include <vector>

#include "token/master/management_info.h"
#include "token/token_id.h"

namespace Varnock {

// Keys every provisioning hands the token besides its own.
inline constexpr TokenId kKeyId05{{0x00, 0x00, 0x00, 0x00, 0x05}};
inline constexpr TokenId kKeyId07{{0x00, 0x00, 0x00, 0x00, 0x07}};
inline constexpr TokenId kKeyId08{{0x00, 0x00, 0x00, 0x00, 0x08}};
inline constexpr TokenId kKeyId09 = kEveryoneGroupId;
inline constexpr const char* kEveryoneName = "Everyone";

// A Master token owns the 63 identifiers that follow its own.
inline constexpr int kSubIdentifiers = 63;

bool IsMasterKindByte(uint8_t kind);
// The blob's identifier equals `id`.
bool BlobCarries(const RegistrationBlob& blob, const TokenId& id);
// The Master's stored identifier is in blob 83 or blob 82.
bool IsRegisteredTo(const ManagementInfo& info, const TokenId& master);
// The identifier as a number plus k.
TokenId SubIdentifier(const TokenId& id, int k);
// Strictly between the identifier and the identifier plus 64.
bool IsSubIdentifierOf(const TokenId& candidate, const TokenId& id);

// The flags of every requested group under the group level, and "Everyone"
// with the level itself, appended when missing.
void PrepareRequestGroups(std::vector<TokenGroup>& groups, uint8_t level);

}  // namespace Varnock
