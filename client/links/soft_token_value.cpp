/*
 * Reads a soft-token link by fixed positions: identifier, counter key, counter and an optional
 * mode at the tail. Both digit groups must pass AllHex before ParseTokenId turns them into bytes.
 * The request carries the error result until the last step, so each early return reports a
 * malformed value.
 */
#include "client/links/soft_token_value.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "vault/status.h"

namespace Varnock {
namespace {

constexpr size_t kIdDigits = 10;
constexpr size_t kCounterDigits = 8;
constexpr std::string_view kCounterKey = "&cnt=";
constexpr uint8_t kSoftTokenKindByte = 0xF0;

// Every character a hexadecimal digit: the identifier reader would skip
// separators and make some byte of any other text.
bool AllHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

SoftTokenRequest ParseSoftTokenValue(const std::string& value) {
    SoftTokenRequest request;
    request.result = kErrorInvalidParameter;
    const std::string_view text(value);
    const size_t counterAt = kIdDigits + kCounterKey.size();
    // At least 10 + 5 + 8 = 23 characters, which keeps the fixed-position cuts below within the
    // text.
    if (text.size() < counterAt + kCounterDigits) return request;

    const std::string_view idText = text.substr(0, kIdDigits);
    const std::string_view counterText = text.substr(counterAt, kCounterDigits);
    if (!AllHex(idText) || text.substr(kIdDigits, kCounterKey.size()) != kCounterKey || !AllHex(counterText))
        return request;
    const TokenId id = ParseTokenId(idText);
    if (id.bytes[0] < kSoftTokenKindByte) return request;

    // The tail must match exactly, so further text after the mode is refused.
    const std::string_view tail = text.substr(counterAt + kCounterDigits);
    SoftTokenMode mode;
    if (tail.empty())
        mode = kSoftTokenStoreDecides;
    else if (tail == "&rst=1")
        mode = kSoftTokenResetRequired;
    else if (tail == "&rst=0")
        mode = kSoftTokenCreateRequired;
    else
        return request;

    const TokenId counterBytes = ParseTokenId(counterText);
    request.counter = 0;
    // The first byte is the highest: "0000012C" gives 00 00 01 2C, so the counter is 1 * 256 + 44
    // = 300.
    for (size_t i = 0; i < 4; ++i) request.counter = (request.counter << 8) | counterBytes.bytes[i];
    request.id = id;
    request.mode = mode;
    request.result = 0;
    return request;
}

}  // namespace Varnock
