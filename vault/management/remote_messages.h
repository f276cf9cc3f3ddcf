// The two commands of remote management: 58 on the Master's side (fetching
// requests, relaying APDUs, reporting the outcome) and 57 on the token's side
// (receiving the Master's APDUs), with the pass-phrase digest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "token/card/tlv.h"
#include "token/token_id.h"
#include "vault/items/item_ids.h"

namespace Varnock {

inline constexpr uint8_t kCommandTokenSide = 0x57;
inline constexpr uint8_t kCommandMasterSide = 0x58;
// Replies to 55-58 may take this long to begin.
inline constexpr int kRemoteReplyTimeoutMs = 120000;
// Status bytes of remote management.
inline constexpr uint8_t kRemoteApplied = 0;
inline constexpr uint8_t kRemotePassPhraseNeeded = 1;
inline constexpr uint8_t kRemoteFailed = 2;
inline constexpr uint8_t kRemoteContinue = 0xFF;
inline constexpr size_t kPassPhraseDigestSize = 32;

using PassPhraseDigestBytes = std::array<uint8_t, kPassPhraseDigestSize>;

// SHA-256 of the five identifier bytes followed by the text.
PassPhraseDigestBytes PassPhraseDigest(const TokenId& id, const std::string& text);

struct MasterSideRequest {
    std::optional<std::vector<uint8_t>> apdu;  // 04
    std::optional<std::string> text;           // 05
    std::optional<uint8_t> status;             // 06
    std::optional<TokenId> token;              // 07
    uint8_t flag = 0;                          // 08, sent only when not 0
};

struct MasterSideReply {
    std::vector<uint8_t> e20, e21, e22, e23;
    int64_t card_result = -2;  // 24; -2 when absent
};

TlvBuffer EncodeMasterSide(const MasterSideRequest& request);
// 87 without a 58 object.
int DecodeMasterSide(const std::vector<uint8_t>& reply, MasterSideReply& out);

struct TokenSideRequest {
    std::optional<ItemId> policy_id;                 // 04
    std::optional<PassPhraseDigestBytes> digest;     // 05
    std::optional<std::vector<uint8_t>> apdu_reply;  // 06
    std::optional<int64_t> card_result;              // 07
    std::optional<TokenId> applet_id;                // 08
    std::optional<TokenId> stored_id;                // 09
};

struct TokenSideReply {
    std::vector<uint8_t> apdu;         // 20; empty: none
    std::string text;                  // 21
    uint8_t status = kRemoteContinue;  // 22; FF when absent
};

TlvBuffer EncodeTokenSide(const TokenSideRequest& request);
// 87 without a 57 object.
int DecodeTokenSide(const std::vector<uint8_t>& reply, TokenSideReply& out);

// A fetched management request: element 20 is the sealed policy data followed
// by the 6-byte policy identifier, element 23 the requesting token.
struct FetchedRequest {
    std::vector<uint8_t> policy_data;
    ItemId policy_id{};
    TokenId target{{0, 0, 0, 0, 0}};
};
// 87 when element 23 is not 5 bytes or element 20 is shorter than the
// policy identifier it must end with.
int SplitFetchedRequest(const MasterSideReply& reply, FetchedRequest& out);

}  // namespace Varnock
