/*
 * Converts the flash disk's layout and status between TLV bytes and structs, and works out new
 * layouts, without talking to the card or keeping state. On the way in, ParseFlashStatus yields
 * the mode byte and capacity, DecodeFlashLayout the partitions, and FlashStateFromLayout merges
 * them into one FlashState. On the way out, BuildFlashLayout turns a requested state into
 * partitions and EncodeFlashLayout serialises them. Encoder and decoder depend on the same element
 * order, so a change to one needs the same change in the other.
 */
#include "token/features/flash_layout.h"

#include "token/card/tlv.h"
#include "token/token_result.h"

namespace Varnock {

namespace {

constexpr uint32_t kTagLayout = 0x65;
// The elements of one partition, in the order they must come.
constexpr uint32_t kPartitionOrder[] = {0x80, 0x81, 0x84, 0x82, 0x83, 0x86};
constexpr size_t kPartitionElements = sizeof(kPartitionOrder) / sizeof(kPartitionOrder[0]);
// Status replies report the capacity with this much in front of the disk.
constexpr uint32_t kStatusCapacityOffset = 129;
constexpr uint32_t kMibInKib = 1024;

// Two areas with two partitions each: 0xF800 KiB is 62 MiB from start 0, and 0x75C400 KiB is 7537
// MiB right behind it. The values follow the member order of FlashPartition: size, start, type,
// attribute, code, labelled.
std::vector<FlashPartition> FactoryPartitions(uint8_t type3Attribute) {
    return {
        {0xF800, 0, 1, 0, 0, 0},
        {0xF800, 0, 2, 5, 0, 1},
        {0x75C400, 0xF800, 3, type3Attribute, kFlashCodeSecondArea, 0},
        {0x75C400, 0xF800, 4, 1, kFlashCodeSecondArea, 1},
    };
}

// Takes the first candidate of at most 14 bytes. "Varnock Token" has 13 and is kept; a nine-letter
// model with " Flash" makes 15, so the bare model name is used. The fallback is not measured and
// must itself fit.
std::string Label(const std::string& model, const std::string& preferred, const char* fallback) {
    if (preferred.size() <= kVolumeLabelMax) return preferred;
    if (model.size() <= kVolumeLabelMax) return model;
    return fallback;
}

}  // namespace

std::vector<uint8_t> EncodeFlashLayout(const std::vector<FlashPartition>& partitions) {
    TlvBuffer out(32 * partitions.size() + 8);
    for (const FlashPartition& p : partitions) {
        out.AppendInteger(0x80, p.type);
        out.AppendInteger(0x81, p.attribute);
        out.AppendInteger(0x84, p.labelled);
        out.AppendInteger(0x82, p.sizeKib);
        out.AppendInteger(0x83, p.startKib);
        out.AppendInteger(0x86, p.code);
    }
    out.Enclose(kTagLayout);
    return out.Release();
}

// Content without the outer template gives an empty list, the same as a template without
// partitions.
std::vector<FlashPartition> DecodeFlashLayout(const std::vector<uint8_t>& content) {
    std::vector<FlashPartition> out;
    TlvReader reader(content, true);
    if (!reader.Find(kTagLayout) || !reader.Enter()) return out;
    FlashPartition partition;
    size_t next = 0;  // index of the element the partition needs next; 0: none open
    while (reader.Next()) {
        const uint32_t tag = reader.Tag();
        if (next == 0) {
            // Elements ahead of a partition's 80 are skipped until one turns up.
            if (tag != kPartitionOrder[0]) continue;
        } else if (tag != kPartitionOrder[next]) {
            // After 80, 81, 82 the decoder expected 84, so it gives up that partition and waits
            // for the next 80. If the element that broke the order is itself an 80, the partition
            // it begins is skipped too.
            next = 0;  // the partition and the element that broke it are dropped
            continue;
        }
        const uint64_t value = reader.GetInteger();
        switch (tag) {
            case 0x80:
                partition = FlashPartition{};
                partition.type = static_cast<uint8_t>(value);
                break;
            case 0x81:
                partition.attribute = static_cast<uint8_t>(value);
                break;
            case 0x84:
                partition.labelled = value != 0;
                break;
            case 0x82:
                partition.sizeKib = static_cast<uint32_t>(value);
                break;
            case 0x83:
                partition.startKib = static_cast<uint32_t>(value);
                break;
            case 0x86:
                partition.code = static_cast<uint8_t>(value);
                break;
        }
        // A partition counts only when its closing 86 has been read, so one cut short at the end
        // of the content is not returned.
        if (++next == kPartitionElements) {
            out.push_back(partition);
            next = 0;
        }
    }
    return out;
}

// FixFactoryFlashLayout compares this with the token's bytes, so any change in how
// EncodeFlashLayout writes would stop the match.
std::vector<uint8_t> FactoryFlashLayout() {
    return EncodeFlashLayout(FactoryPartitions(0));
}

std::vector<uint8_t> CorrectedFactoryFlashLayout() {
    return EncodeFlashLayout(FactoryPartitions(1));
}

int ParseFlashStatus(const std::vector<uint8_t>& reply, uint8_t& modeByte, uint32_t& capacityKib) {
    TlvReader reader(reply, true);
    if (!reader.Find(kTagLayout) || !reader.Enter()) return kTokenWrongData;
    if (!reader.Find(0x80)) return kTokenWrongData;
    const uint8_t mode = static_cast<uint8_t>(reader.GetInteger());
    // The reply must contain an 84 as well, although its value is not used.
    if (!reader.Find(0x84) || !reader.Find(0x85)) return kTokenWrongData;
    uint64_t capacity = reader.GetInteger();
    // A reported 1000129 becomes 1000000. The test keeps a smaller figure, such as 100, from
    // wrapping round to a huge unsigned capacity.
    if (capacity > kStatusCapacityOffset) capacity -= kStatusCapacityOffset;
    modeByte = mode;
    capacityKib = static_cast<uint32_t>(capacity);
    return 0;
}

FlashState FlashStateFromLayout(uint8_t modeByte, uint32_t capacityKib,
                                const std::vector<FlashPartition>& layout, bool& startMoved) {
    FlashState state;
    startMoved = false;
    state.capacityKib = capacityKib;
    state.attribute1 = state.attribute2 = state.attribute3 = kNoPartition;
    // A nonzero mode counts as absent until the loop meets the partition whose type equals the
    // mode byte. Mode byte 3 with a type 3 partition becomes kFlashType3; mode byte 3 without one
    // stays kFlashModeAbsent.
    state.mode = modeByte == 0 ? kFlashMode0 : kFlashModeAbsent;
    for (const FlashPartition& p : layout) {
        switch (p.type) {
            case 1:
                state.sizeKib = p.sizeKib;
                // Provisional: a type 2 later in the list replaces it with its own attribute.
                // BuildFlashLayout puts type 1 first for the same area.
                if (p.labelled) state.attribute1 = 0;
                if (modeByte == 1) state.mode = kFlashType1;
                if (p.startKib != 0) startMoved = true;
                break;
            case 2:
                state.sizeKib = p.sizeKib;
                state.attribute1 = p.attribute;
                if (modeByte == 2) state.mode = kFlashType2;
                break;
            case 3:
                state.attribute2 = p.attribute;
                if (modeByte == 3) state.mode = kFlashType3;
                break;
            case 4:
                state.attribute3 = p.attribute;
                if (modeByte == 4) state.mode = kFlashType4;
                break;
        }
    }
    return state;
}

int BuildFlashLayout(FlashState& request, uint32_t capacityKib, uint32_t reservedStartKib,
                     std::vector<FlashPartition>& out) {
    out.clear();
    request.capacityKib = capacityKib;
    // A reserve larger than the disk leaves 0 instead of wrapping, so only a request of size 0
    // passes, and its layout is empty.
    const uint32_t available = capacityKib > reservedStartKib ? capacityKib - reservedStartKib : 0;
    if (request.sizeKib > available) return kTokenNoMemory;
    const uint32_t requested = request.sizeKib;
    // With 10000 KiB available and 3000 requested, the first area gets 2048 and the second 7000
    // rounded down to 6144. Both are rounded down, so together they stay within the available
    // space. A request under 1 MiB gives no first area.
    const uint32_t size = requested / kMibInKib * kMibInKib;
    const uint32_t rest = (available - requested) / kMibInKib * kMibInKib;
    request.sizeKib = size;

    if (size != 0) {
        // Type 1 is always there when the area exists, and is labelled only for attribute 0. In
        // that case type 2 is labelled at the same start, and WriteFlashLayout names just the
        // first of them.
        out.push_back({size, reservedStartKib, 1, 0, 0, static_cast<uint8_t>(request.attribute1 == 0)});
        if (request.attribute1 != kNoPartition)
            out.push_back({size, reservedStartKib, 2, request.attribute1, 0, 1});
    }
    if (rest != 0) {
        if (request.attribute2 != kNoPartition) {
            out.push_back({rest, reservedStartKib + size, 3, request.attribute2, kFlashCodeSecondArea, 0});
        }
        if (request.attribute3 != kNoPartition) {
            out.push_back({rest, reservedStartKib + size, 4, request.attribute3, kFlashCodeSecondArea, 1});
        }
    }
    return 0;
}

std::string TokenVolumeLabel(const std::string& model) {
    return Label(model, model == "Varnock" ? model + " Token" : model, "USB Token");
}

std::string FlashVolumeLabel(const std::string& model) {
    return Label(model, model + " Flash", "Token Flash");
}

bool FlashModeCommand(int mode, uint8_t& p1, uint8_t& p2) {
    // kFlashNone and kFlashModeAbsent are states to report, not modes to set. The others map to 00
    // 00 for kFlashMode0 and 01 with the partition type for the rest: kFlashType3 has the value 4
    // and gives 01 03.
    if (mode < kFlashMode0 || mode > kFlashType4) return false;
    p1 = mode == kFlashMode0 ? 0 : 1;
    p2 = static_cast<uint8_t>(mode == kFlashMode0 ? 0 : mode - 1);
    return true;
}

}  // namespace Varnock
