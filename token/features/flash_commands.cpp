// The flash disk's card commands: status, layout, mode and volume labels.
#include "token/card/applet_versions.h"
#include "token/card/card_connection.h"
#include "token/card/tlv.h"

namespace Varnock {

namespace {

constexpr uint8_t kInsFlash = 0xEF;
constexpr uint8_t kFlashStatus = 0x03;
constexpr uint8_t kFlashLabel = 0x05;

}  // namespace

// Both outputs are optional, and they are written only once the reply has parsed, so a failure
// leaves the caller's values alone. Of `state` just `capacityKib` is set; CreateFlashLayout relies
// on this to keep the size and attributes in its request.
int CardConnection::ReadFlashStatus(uint8_t* mode, FlashState* state) {
    std::vector<uint8_t> reply;
    const int result = SendCommand(kInsFlash, kFlashStatus, 0x00, reply);
    if (result != kTokenOk) return result;
    uint8_t modeByte = 0;
    uint32_t capacityKib = 0;
    if (ParseFlashStatus(reply, modeByte, capacityKib) != kTokenOk) return kTokenWrongData;
    if (mode) *mode = modeByte;
    if (state) state->capacityKib = capacityKib;
    return kTokenOk;
}

std::vector<FlashPartition> CardConnection::ReadFlashLayout() {
    std::vector<uint8_t> content;
    if (GetData(kTagFlashLayout, content) != kTokenOk) return {};
    return DecodeFlashLayout(content);
}

// With `encoding` given this is a dry run: the caller gets the bytes, and neither the layout nor a
// label goes to the token.
int CardConnection::WriteFlashLayout(const std::vector<FlashPartition>& partitions,
                                     std::vector<uint8_t>* encoding) {
    std::vector<uint8_t> encoded = EncodeFlashLayout(partitions);
    if (encoding) {
        *encoding = std::move(encoded);
        return kTokenOk;
    }
    const int result = PutData(kTagFlashLayout, encoded);
    if (result != kTokenOk) return result;

    // The layout is stored by now, so nothing from here on changes the result.
    int32_t code = 0;
    uint8_t level = 0;
    std::string model;
    ReadModelInfo(code, level, model);
    const std::string tokenLabel = TokenVolumeLabel(model);
    const std::string flashLabel = FlashVolumeLabel(model);
    // Of two partitions on one area only the first is labelled, and one at
    // start 0 not at all; the labels' results do not count.
    uint32_t lastLabelledStart = 0;
    for (const FlashPartition& p : partitions) {
        // With types 1 and 2 both labelled at 0x10000, type 1 gets the token label, type 2 is
        // skipped for its equal start, and a labelled type 4 further on gets the flash label. The
        // comparison looks back one label only, so partitions of one area must be neighbours in
        // the list.
        if (!p.labelled || p.startKib == lastLabelledStart) continue;
        SetVolumeLabel(p.type, p.type <= 2 ? tokenLabel : flashLabel);
        lastLabelledStart = p.startKib;
    }
    return kTokenOk;
}

int CardConnection::FixFactoryFlashLayout(bool* noLayout) {
    std::vector<uint8_t> content;
    const int result = GetData(kTagFlashLayout, content);
    // Only the token's own answer says there is no layout; a lost or
    // unreadable reply is the read's failure.
    if (noLayout) *noLayout = result == kTokenNotFound || result == kTokenNotSupported;
    if (result != kTokenOk) return result;
    // The comparison is byte for byte, so kTokenOk also covers a layout that was left alone. After
    // the rewrite the stored bytes no longer match, and a second call writes nothing.
    if (content != FactoryFlashLayout()) return kTokenOk;
    return PutData(kTagFlashLayout, CorrectedFactoryFlashLayout());
}

// Folds a failed read into the default state, which looks the same as a token without a flash
// disk. Callers that must tell the two apart use ReadFlashState.
FlashState CardConnection::GetFlashState(bool* startMoved) {
    FlashState state;
    if (ReadFlashState(state, startMoved) != kTokenOk) return FlashState{};
    return state;
}

int CardConnection::ReadFlashState(FlashState& state, bool* startMoved) {
    if (startMoved) *startMoved = false;
    state = FlashState{};
    uint8_t modeByte = 0;
    FlashState status;
    int result = ReadFlashStatus(&modeByte, &status);
    if (result == kTokenNotSupported) return kTokenOk;  // no flash disk
    if (result != kTokenOk) return result;
    std::vector<uint8_t> content;
    result = GetData(kTagFlashLayout, content);
    // A token with a disk but no layout is a valid state: the empty partition list gives the
    // capacity, three attributes of kNoPartition and a mode of kFlashMode0 or kFlashModeAbsent.
    if (result != kTokenOk && result != kTokenNotFound) return result;
    bool moved = false;
    state = FlashStateFromLayout(modeByte, status.capacityKib,
                                 result == kTokenOk ? DecodeFlashLayout(content) : std::vector<FlashPartition>{},
                                 moved);
    if (startMoved) *startMoved = moved;
    return kTokenOk;
}

int CardConnection::CreateFlashLayout(FlashState& request, uint32_t reservedStartKib) {
    // Fills in the capacity alone; BuildFlashLayout then rounds the size in the same request, so
    // the caller sees what was really laid out.
    int result = ReadFlashStatus(nullptr, &request);
    if (result != kTokenOk) return result;
    std::vector<FlashPartition> partitions;
    result = BuildFlashLayout(request, request.capacityKib, reservedStartKib, partitions);
    if (result != kTokenOk) return result;
    return WriteFlashLayout(partitions);
}

int CardConnection::UpdateFlashAttributes(const FlashState& request) {
    std::vector<uint8_t> content;
    const int read = GetData(kTagFlashLayout, content);
    if (read != kTokenOk) return read;
    std::vector<FlashPartition> layout = DecodeFlashLayout(content);
    if (layout.empty()) return kTokenNotFound;
    // Sizes, starts, codes and the type 1 partition stay as read; no partition is added or
    // removed.
    for (FlashPartition& p : layout) {
        if (p.type == 2) p.attribute = request.attribute1;
        if (p.type == 3) p.attribute = request.attribute2;
        if (p.type == 4) p.attribute = request.attribute3;
    }
    // Written directly rather than through WriteFlashLayout, so the volume labels are not set
    // again.
    return PutData(kTagFlashLayout, EncodeFlashLayout(layout));
}

int CardConnection::SetFlashMode(int mode) {
    uint8_t p1 = 0, p2 = 0;
    // kTokenNotFound means that the mode was refused before a command was sent.
    if (!FlashModeCommand(mode, p1, p2)) return kTokenNotFound;
    std::vector<uint8_t> none;
    return SendCommand(kInsFlash, p1, p2, none);
}

int CardConnection::SetVolumeLabel(uint8_t partitionType, const std::string& label) {
    if (version < kVersionVolumeLabels) return kTokenNotSupported;
    // Cuts the label to 14 bytes. The labels made by TokenVolumeLabel and FlashVolumeLabel fit
    // already.
    std::vector<uint8_t> data(label.begin(),
                              label.begin() + static_cast<long>(std::min(label.size(), kVolumeLabelMax)));
    return SendCommand(kInsFlash, kFlashLabel, partitionType, data);
}

}  // namespace Varnock
