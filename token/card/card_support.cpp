// Card-layer support: data objects by GET DATA and PUT DATA, reference
// commands, the end of a card session, and the pure helpers.
#include "token/card/card_support.h"

#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "token/card/card_connection.h"
#include "token/card/tlv.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsGetData = 0xCB;
constexpr uint8_t kInsPutData = 0xDB;
constexpr uint8_t kInsVerify = 0x20;
constexpr uint8_t kInsChangeReference = 0x24;
constexpr uint32_t kTagTagList = 0x5C;
constexpr uint32_t kTagContent = 0x53;

// The tag goes out as its shortest big-endian bytes, because AppendInteger drops leading zeros:
// 0x5FC102 becomes 5C 03 5F C1 02.
std::vector<uint8_t> TagList(uint32_t tag) {
    TlvBuffer buffer(8);
    buffer.AppendInteger(kTagTagList, tag);
    return buffer.Release();
}

}  // namespace

std::vector<uint8_t> ReferenceCardForm(uint8_t reference, std::string_view value) {
    std::vector<uint8_t> form(value.begin(), value.end());
    // For the PIN, resize cuts as well as pads: 4 bytes gain four FF and 10 bytes lose the last
    // two. Any other reference is only padded, so a 12-byte value stays 12 bytes.
    if (reference == kReferencePin) form.resize(kReferenceValueSize, 0xFF);
    else if (form.size() < kReferenceValueSize) form.resize(kReferenceValueSize, 0xFF);
    return form;
}

// One vector carries the request out and the reply back. content is written only on success, so a
// caller's earlier value survives an error.
int CardConnection::GetData(uint32_t tag, std::vector<uint8_t>& content, size_t maximum) {
    std::vector<uint8_t> data = TagList(tag);
    int result = SendCommand(kInsGetData, 0x3F, 0xFF, data, maximum);
    // A status of 61xx means that the card has more bytes waiting, so what did arrive is still
    // parsed. If the content element itself was cut short, Find fails on it and the result is
    // kTokenCardError.
    if (result != kTokenOk && !(result >= 0x6100 && result <= 0x61FF)) return result;
    TlvReader reader(data, true);
    if (!reader.Find(kTagContent)) return kTokenCardError;
    reader.GetBytes(content);
    return kTokenOk;
}

int CardConnection::PutData(uint32_t tag, const std::vector<uint8_t>& content) {
    // Dropped before the command is sent, so a failed write forces a fresh read too.
    if (tag == kTagStoredId) storedId = TokenId{};  // the next read goes to the token
    // The two headers and the tag need at most 11 bytes: 5C, a length and 4 tag bytes, then 53 and
    // up to 4 length bytes. With 16 spare, the buffer does not reallocate while the content is
    // appended.
    TlvBuffer buffer(content.size() + 16);
    buffer.AppendInteger(kTagTagList, tag);
    buffer.AppendBytes(kTagContent, content);
    std::vector<uint8_t> data = buffer.Release();
    Platform::WipeSecretOnExit wipe(data);
    int result = SendCommand(kInsPutData, 0x3F, 0xFF, data);
    // Once this object is written the applet is selected again, and the caller gets the outcome of
    // that selection.
    if (tag == kTagApplet && result == kTokenOk) return SelectApplet();
    return result;
}

int CardConnection::GetTimeStamp(int64_t& stamp) {
    std::vector<uint8_t> data = TagList(kTagPinTimeStamp);
    int result = SendCommand(kInsGetData, 0x3F, 0xFF, data);
    if (result != kTokenOk) return result;
    TlvReader reader(data, true);
    if (!reader.Find(kTagContent)) return kTokenCardError;
    // An empty content element reads as 0, which matches PutTimeStamp: it writes 0 as 53 00 and
    // 0x1234 as 53 02 12 34.
    stamp = static_cast<int64_t>(reader.GetInteger());
    return kTokenOk;
}

int CardConnection::PutTimeStamp(uint64_t stamp) {
    TlvBuffer buffer(32);
    buffer.AppendInteger(kTagTagList, kTagPinTimeStamp);
    buffer.AppendInteger(kTagContent, stamp);
    std::vector<uint8_t> data = buffer.Release();
    return SendCommand(kInsPutData, 0x3F, 0xFF, data);
}

int CardConnection::VerifyReference(uint8_t reference, const std::string& value) {
    std::vector<uint8_t> data = ReferenceCardForm(reference, value);
    Platform::WipeSecretOnExit wipe(data);
    return SendCommand(kInsVerify, 0x00, reference, data);
}

int CardConnection::SetReferenceData(uint8_t reference, const std::string& value) {
    // Only the new value is sent, with P1 FF; ChangeCardPin uses P1 00 and sends the current value
    // in front of the new one.
    return ChangeReferenceData(reference, 0xFF, ReferenceCardForm(reference, value));
}

// data is taken by value so that the wipe works on the vector handed over; callers pass a
// temporary or move theirs in.
int CardConnection::ChangeReferenceData(uint8_t reference, uint8_t p1, std::vector<uint8_t> data) {
    Platform::WipeSecretOnExit wipe(data);
    return SendCommand(kInsChangeReference, p1, reference, data);
}

int CardConnection::ChangeCardPin(const std::string& currentPin, const std::string& newPin) {
    std::vector<uint8_t> data = ReferenceCardForm(kReferencePin, currentPin);
    std::vector<uint8_t> second = ReferenceCardForm(kReferencePin, newPin);
    // The current PIN must come first. Both halves have a fixed 8 bytes, so no separator or length
    // is needed between them.
    data.insert(data.end(), second.begin(), second.end());
    // This copy of the new PIN does not travel on with data, so it is wiped here.
    Platform::Wipe(second.data(), second.size());
    return ChangeReferenceData(kReferencePin, 0x00, std::move(data));
}

int CardConnection::EndSession() {
    if (channel != kChannelNone) CloseSecureChannel();
    firstCommand = false;
    int result = kTokenOk;
    if (depth > 1) {
        --depth;
    } else if (depth == 1 && shareMode == kShareShared) {
        depth = 0;
        result = MapServiceError(api_->EndTransaction(card, SCARD_LEAVE_CARD));
    }
    // The keep-alive thread queries the same handle, so it has to end before Disconnect.
    StopKeepAlive();
    if (card) api_->Disconnect(card, SCARD_LEAVE_CARD);
    // A zero handle makes a repeated call skip Disconnect. The result reports only a failed
    // EndTransaction; that of Disconnect is dropped.
    card = 0;
    depth = 0;
    return result;
}

bool IsStrongPassphrase(std::string_view text) {
    size_t count = 0;
    int lower = 0, upper = 0, digit = 0, other = 0;
    for (char c : text) {
        if (c == '\0') break;
        ++count;
        // Each flag is 0 or 1, so their sum is the number of classes seen: "abcdefG1" has three
        // and passes, "abcdefgh1" has two and fails. Bytes are counted, so a UTF-8 letter outside
        // ASCII adds two or more to the length and counts as other.
        if (c >= 'a' && c <= 'z') lower = 1;
        else if (c >= 'A' && c <= 'Z') upper = 1;
        else if (c >= '0' && c <= '9') digit = 1;
        else other = 1;
    }
    return count >= 8 && lower + upper + digit + other >= 3;
}

bool MergeGroup(const TokenGroup& group, std::vector<TokenGroup>& groups) {
    int index = FindGroup(groups, group.id);
    if (index < 0) return false;
    TokenGroup& entry = groups[static_cast<size_t>(index)];
    // The flags stay as they were here too, although the result is true. An entry without a name
    // takes even the identifier's text.
    if (!entry.name.empty() && group.name == FormatTokenId(group.id)) return true;
    entry.name = group.name;
    entry.flags = group.flags;
    return true;
}

void SortGroupsByName(std::vector<TokenGroup>& groups) {
    std::stable_sort(groups.begin(), groups.end(), [](const TokenGroup& a, const TokenGroup& b) {
        // When one name begins the other, the shorter sorts first: "ab" before "abc", and an empty
        // name before both.
        const size_t n = std::min(a.name.size(), b.name.size());
        const int c = n ? std::memcmp(a.name.data(), b.name.data(), n) : 0;
        return c != 0 ? c < 0 : a.name.size() < b.name.size();
    });
}

bool HasGroup(const std::vector<TokenGroup>& groups, const TokenId& id) {
    return FindGroup(groups, id) >= 0;
}

std::vector<uint8_t> StringToBytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string BytesToString(const uint8_t* begin, const uint8_t* end) {
    return std::string(begin, end);
}

std::vector<uint8_t> BytesFromMemory(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + length);
}

int64_t DaysFromToday(int64_t days, std::time_t now) {
    // Integer division drops the time of day: 90000 becomes 86400, and two days on gives 259200.
    // Negative days count back.
    const int64_t today = static_cast<int64_t>(now) / 86400 * 86400;
    return today + days * 86400;
}

int64_t DaysFromToday(int64_t days) {
    return DaysFromToday(days, std::time(nullptr));
}

TokenId ChannelKeyIdentifier(int mode) {
    if (mode == 1) return TokenId{};
    TokenId id{{0, 0, 0, 0, 0}};
    // Mode 5 gives 7, hence 00-00-00-00-07. Modes outside 1 to 7 keep the zeros.
    if (mode >= 2 && mode <= 7) id.bytes[4] = static_cast<uint8_t>(mode + 2);
    return id;
}

}  // namespace Varnock
