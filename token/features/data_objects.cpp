// The small queries on the token's own data objects: stored identifier, kind,
// personalization and the model.
#include <algorithm>
#include <cstring>

#include "platform/settings.h"
#include "token/card/card_connection.h"
#include "token/card/tlv.h"

namespace Varnock {

namespace {

constexpr uint32_t kTagContent = 0x53;
constexpr uint32_t kTagManagement = 0x79;
constexpr uint32_t kTag8C = 0x8C;
constexpr uint32_t kTag8D = 0x8D;
constexpr uint32_t kTag8E = 0x8E;
// Only the head of the management information is read for the model.
constexpr size_t kModelInfoRead = 128;
// A 53 element announcing 200 bytes does not fit in a 128-byte reply, and the reader would refuse
// it; in a buffer zero-filled to 5000 bytes it fits. Values in the part that was not read come out
// as zeros.
constexpr size_t kModelInfoPadded = 5000;
constexpr size_t kAtrSize = 14;

// Tokens the system knows by name, told apart by their whole ATR.
struct ModelAtr {
    const char* settingKey;
    const char* name;
};
constexpr ModelAtr kModelAtrs[] = {
    {"atr_model_varnock", "Varnock"},
    {"atr_model_brontel", "Brontel"},
};

// Null means a kind without a fixed role name; ReadModelInfo then goes by the ATR.
const char* RoleName(uint8_t kindByte) {
    switch (kindByte) {
        case kKindByteGrandMaster: return "GrandMaster";
        case kKindByteMaster: return "Master";
        case kKindByteServerToken: return "Server Token";
        default: return nullptr;
    }
}

}  // namespace

// Reads the card while storedId is null and keeps the result. If the object cannot be read or has
// another size, appletId is stored instead, so a failed read is not repeated once that identifier
// is in place.
const TokenId& CardConnection::GetStoredId() {
    if (!IsNullTokenId(storedId)) return storedId;
    std::vector<uint8_t> content;
    TokenId id = appletId;
    if (GetData(kTagStoredId, content) == kTokenOk && content.size() == id.bytes.size())
        std::copy(content.begin(), content.end(), id.bytes.begin());
    storedId = id;
    return storedId;
}

int CardConnection::GetKindCode() const {
    switch (appletId.bytes[0]) {
        case kKindByteGrandMaster: return kTokenKindGrandMaster;
        case kKindByteMaster: return kTokenKindMaster;
        case kKindByteServerToken: return kTokenKindServerToken;
        default: return kTokenKindOrdinary;
    }
}

// A Server Token counts without a query. For other kinds an unreadable description gives the same
// false as an empty one.
bool CardConnection::IsPersonalized() {
    if (appletId.bytes[0] == kKindByteServerToken) return true;
    std::string description;
    return ReadDataObjectText(kTagDescription, description) == kTokenOk && !description.empty();
}

// Sets all outputs to defaults first, so each early return leaves usable values. The model is the
// role name, or else the name matched by ATR, or else "USB token"; an 8E element in the management
// information replaces any of these.
void CardConnection::ReadModelInfo(int32_t& value8C, uint8_t& value8D, std::string& model) {
    value8C = 0;
    value8D = 1;
    if (const char* role = RoleName(appletId.bytes[0])) {
        model = role;
    } else {
        model = "USB token";
        uint8_t atr[kAtrSize] = {};
        GetAtr(atr);
        const auto& settings = Platform::DeploymentSettings::Get();
        // The first entry whose configured pattern equals all 14 ATR bytes wins; entries without a
        // readable setting are passed over.
        for (const ModelAtr& m : kModelAtrs) {
            Platform::SecureBytes pattern;
            if (settings.GetBytes("token", m.settingKey, kAtrSize, pattern) == Platform::kSettingOk &&
                std::memcmp(pattern.data(), atr, kAtrSize) == 0) {
                model = m.name;
                break;
            }
        }
    }

    TlvBuffer request(8);
    request.AppendInteger(0x5C, kTagManagementInfo);
    // The vector carries the request in and the reply out. Release leaves out the headroom, so
    // only the encoded element is sent.
    std::vector<uint8_t> reply = request.Release();
    int result = SendCommand(0xCB, 0x3F, 0xFF, reply, kModelInfoRead);
    // A card error is tolerated: whatever the vector holds is still parsed, and without a 53
    // element the defaults stay.
    if (result != kTokenOk && result != kTokenCardError) return;
    // Elements whose announced lengths run past what was read still open.
    reply.resize(std::max(reply.size(), kModelInfoPadded), 0);
    TlvReader reader(reply, true);
    if (!reader.Find(kTagContent)) return;
    // 53 is not constructed for the reader; read its value as a range.
    TlvReader content(reader.Value(), reader.ValueLength(), true);
    // PIV mode treats 79 as constructed, so Enter can make its value the range for the searches
    // below.
    if (!content.Find(kTagManagement) || !content.Enter()) return;
    // Each Find starts again at the front of the range, so the elements may come in any order and
    // a missing one keeps its default. The casts keep the low 32 bits here and the low 8 bits for
    // 8D.
    if (content.Find(kTag8C)) value8C = static_cast<int32_t>(content.GetInteger());
    if (content.Find(kTag8D)) value8D = static_cast<uint8_t>(content.GetInteger());
    // An 8E element that is present but empty makes the model an empty string.
    if (content.Find(kTag8E)) model = content.GetString();
}

}  // namespace Varnock
