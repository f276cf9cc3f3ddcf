// Command APDUs: chaining, GET RESPONSE, the envelope of the secure channel,
// status words and the applet's selection.
#include "token/card/apdu.h"

#include <algorithm>
#include <cstring>

#include "platform/secure_memory.h"
#include "platform/settings.h"
#include "token/card/card_connection.h"

namespace Varnock {

namespace {

// Status words the card layer tells apart; every other one is 1.
struct StatusWordRow {
    uint16_t sw;
    int result;
};
constexpr StatusWordRow kStatusWords[] = {
    {0x9000, kTokenOk},
    {0x6982, kTokenRightsMissing},  // security status not satisfied
    {0x6983, kTokenBlocked},        // authentication method blocked
    {0x6A80, kTokenWrongData},
    {0x6A82, kTokenNotFound},  // file or data object
    {0x6A84, kTokenNoMemory},
    {0x6A86, kTokenWrongParameters},  // P1-P2
    {0x6A88, kTokenNotProvisioned},   // referenced data
    {0x6D00, kTokenNotSupported},     // instruction
};

}  // namespace

int StatusWordResult(uint16_t sw) {
    if ((sw & 0xFF00) == 0x6300) return kTokenWrongPin;  // tries left in the low four bits
    for (const StatusWordRow& row : kStatusWords)
        if (row.sw == sw) return row.result;
    return kTokenCardError;
}

int CardConnection::MapStatusWord(uint16_t sw) {
    if ((sw & 0xFF00) == 0x6300) retries = sw & 0x0F;
    return StatusWordResult(sw);
}

namespace {

uint16_t StatusWord(const std::vector<uint8_t>& reply) {
    return static_cast<uint16_t>(reply[reply.size() - 2] << 8 | reply[reply.size() - 1]);
}

// Ends the command's transaction on every way out.
struct CommandTransaction {
    explicit CommandTransaction(CardConnection& card) : card(card) {}
    ~CommandTransaction() { card.EndTransaction(); }
    CardConnection& card;
};

}  // namespace

int CardConnection::SendCommand(uint8_t ins, uint8_t p1, uint8_t p2, std::vector<uint8_t>& data,
                                size_t maximum) {
    // Not looked at: a card behind the transport hook has no handle, and a
    // busy or missing card fails the transmission with its own result.
    BeginTransaction();
    CommandTransaction hold(*this);
    int result;

    const size_t block = channel != kChannelNone ? kBlockChannel : kBlockPlain;
    std::vector<uint8_t> reply;
    if (data.size() > kBareGetResponseAbove)
        TransmitApdu(kClaLast, kInsGetResponse, 0, 0, 0, 0, nullptr, reply);

    size_t offset = 0;
    do {
        const size_t n = std::min(block, data.size() - offset);
        const bool last = offset + n == data.size();
        result = TransmitApdu(last ? kClaLast : kClaChained, ins, p1, p2, static_cast<uint8_t>(n), n,
                              data.data() + offset, reply);
        if (result != kTokenOk) return result;
        if (reply.size() < 2) return kTokenCardError;
        offset += n;
        if (!last && reply[reply.size() - 2] != 0x90 && reply[reply.size() - 2] != 0x61)
            return MapStatusWord(StatusWord(reply));
    } while (offset < data.size());

    Platform::Wipe(data.data(), data.size());
    data.clear();
    while (reply[reply.size() - 2] == 0x61) {
        if (reply.size() - 2 + data.size() >= maximum) break;
        data.insert(data.end(), reply.begin(), reply.end() - 2);
        const uint8_t sw2 = reply.back();
        const size_t le = std::min<size_t>(sw2 ? sw2 : 255, block);
        result = TransmitApdu(kClaLast, kInsGetResponse, 0, 0, static_cast<uint8_t>(le), 0, nullptr, reply);
        if (result != kTokenOk) return result;
        if (reply.size() < 2) return kTokenCardError;
    }
    data.insert(data.end(), reply.begin(), reply.end() - 2);
    return MapStatusWord(StatusWord(reply));
}

int CardConnection::TransmitApdu(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, size_t length,
                                 const uint8_t* data, std::vector<uint8_t>& reply) {
    reply.clear();
    uint8_t buffer[kApduBufferSize];
    Platform::WipeOnExit<uint8_t[kApduBufferSize]> wipe(buffer);
    if (5 + length > sizeof buffer) return kTokenCardError;
    buffer[0] = cla;
    buffer[1] = ins;
    buffer[2] = p1;
    buffer[3] = p2;
    buffer[4] = p3;
    if (length) std::memcpy(buffer + 5, data, length);
    size_t apduLength = 5 + length;
    size_t room = length ? 2 : size_t{p3} + 2;

    if (channel != kChannelNone && ins != kInsGetResponse) {
        int result = WrapCommand(buffer, &apduLength, sizeof buffer);
        if (result != kTokenOk) return result;
        if (apduLength > 255) return kTokenCardError;
        // The envelope itself goes out plain; its reply is the command's.
        const int saved = channel;
        channel = kChannelNone;
        result = TransmitApdu(cla, kInsEnvelope, 0, 0, static_cast<uint8_t>(apduLength), apduLength, buffer,
                              reply);
        channel = saved;
        return result;
    }
    const bool unwrap = channel != kChannelNone;  // a GET RESPONSE: its reply comes back wrapped
    if (unwrap) {
        buffer[4] = static_cast<uint8_t>(p3 + 16);
        room += 16;
    }

    int result;
    size_t received = room;
    if (transportHook) {
        uint32_t hookRoom = static_cast<uint32_t>(room);
        result = transportHook(hookUser, buffer, static_cast<uint32_t>(apduLength), buffer, &hookRoom);
        received = std::min<size_t>(hookRoom, sizeof buffer);
    } else {
        result = Transmit(buffer, apduLength, buffer, &received);
    }
    if (result != kTokenOk) return result;
    if (unwrap) {
        result = UnwrapResponse(buffer, &received);
        if (result != kTokenOk) return result;
    }
    reply.assign(buffer, buffer + received);
    return kTokenOk;
}

int LoadMakerIdentification(MakerIdentification& out) {
    const auto& settings = Platform::DeploymentSettings::Get();
    struct Field {
        const char* key;
        size_t size;
        std::vector<uint8_t>* value;
    } fields[] = {{"maker_id_at7", 4, &out.at7},
                  {"maker_id_at11", 2, &out.at11},
                  {"maker_id_at13", 1, &out.at13},
                  {"maker_id_at19", 16, &out.at19}};
    for (const Field& f : fields) {
        Platform::SecureBytes bytes;
        int result = settings.GetBytes("token", f.key, f.size, bytes);
        if (result != Platform::kSettingOk) return result;
        f.value->assign(bytes.begin(), bytes.end());
    }
    return 0;
}

bool CarriesMakerIdentification(const std::vector<uint8_t>& reply, const MakerIdentification& id) {
    if (reply.size() < kSelectReplyMin) return false;
    auto at = [&](size_t offset, const std::vector<uint8_t>& value) {
        return !value.empty() && offset + value.size() <= reply.size() &&
               std::equal(value.begin(), value.end(), reply.begin() + static_cast<ptrdiff_t>(offset));
    };
    return at(7, id.at7) && at(11, id.at11) && at(13, id.at13) && at(19, id.at19);
}

int CardConnection::SelectApplet() {
    appletId = TokenId{};
    storedId = TokenId{};
    version = 0;
    std::vector<uint8_t> reply(std::begin(kAppletAid), std::end(kAppletAid));
    int result = SendCommand(kInsSelect, 0x04, 0x00, reply);
    if (result != kTokenOk) return result;

    MakerIdentification maker;
    if (LoadMakerIdentification(maker) != 0 || !CarriesMakerIdentification(reply, maker)) return kTokenAbsent;
    if (reply[3] == 0x2E && reply[4] == 0x97) return kTokenAbsent;
    version = reply[4];
    std::copy(reply.begin() + 14, reply.begin() + 19, appletId.bytes.begin());
    return version < kMinAppletVersion ? kTokenAbsent : kTokenOk;
}

int CardConnection::ReadDataObjectText(uint32_t tag, std::string& text) {
    std::vector<uint8_t> content;
    int result = GetData(tag, content);
    text.assign(content.begin(), content.end());
    return result;
}

int CardConnection::WriteDataObjectText(uint32_t tag, const std::string& text) {
    return PutData(tag, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace Varnock
