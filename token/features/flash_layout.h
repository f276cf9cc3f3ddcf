// The built-in flash disk as data: the partition layout (data object 5FC50B),
// the flash state through which the rest of the system sees and requests a
// configuration, the volume labels and the rules that build a new layout.
// Sizes and starts are in KiB, as the token counts them. The card commands
// are in flash_commands.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Varnock {

inline constexpr uint32_t kTagFlashLayout = 0x5FC50B;
// Space the Master operations keep in front of the first partition (64 MiB).
inline constexpr uint32_t kReservedStartKib = 0x10000;
inline constexpr uint8_t kNoPartition = 0xFF;
inline constexpr uint8_t kFlashCodeSecondArea = 0xA8;
inline constexpr size_t kVolumeLabelMax = 14;

struct FlashPartition {
    uint32_t sizeKib = 0;   // 82
    uint32_t startKib = 0;  // 83
    uint8_t type = 0;       // 80: 1-4; 1 and 2 share the first area, 3 and 4 the rest
    uint8_t attribute = 0;  // 81
    uint8_t code = 0;       // 86
    uint8_t labelled = 0;   // 84
};

// Flash modes, as the state reports them and SetFlashMode takes them.
enum FlashMode : int32_t {
    kFlashNone = 0,  // no flash disk
    kFlashMode0 = 1,
    kFlashType1 = 2,  // modes 1-4 with a partition of type 1-4
    kFlashType2 = 3,
    kFlashType3 = 4,
    kFlashType4 = 5,
    kFlashModeAbsent = 6,  // a mode whose partition is absent
};

// 16 bytes: also a flash request (size and the three attributes, FF for no
// such partition).
struct FlashState {
    uint32_t capacityKib = 0;
    uint32_t sizeKib = 0;    // first partition (type 1 or 2)
    uint8_t attribute1 = 0;  // type 2; 0 when only a labelled type 1; FF neither
    uint8_t attribute2 = 0;  // type 3
    uint8_t attribute3 = 0;  // type 4
    uint8_t reserved = 0;
    int32_t mode = kFlashNone;
};
static_assert(sizeof(FlashState) == 16);

// 65 { per partition: 80 type, 81 attribute, 84 labelled, 82 size, 83 start,
// 86 code }.
std::vector<uint8_t> EncodeFlashLayout(const std::vector<FlashPartition>& partitions);
// Partitions whose elements are out of that order are dropped.
std::vector<FlashPartition> DecodeFlashLayout(const std::vector<uint8_t>& content);

// The layout tokens leave the factory with, and the same with the second
// area's type 3 made read-only like its type 4.
std::vector<uint8_t> FactoryFlashLayout();
std::vector<uint8_t> CorrectedFactoryFlashLayout();

// The reply of the flash status command: mode byte and capacity in KiB.
// 0, or 5 when an element is missing.
int ParseFlashStatus(const std::vector<uint8_t>& reply, uint8_t& modeByte, uint32_t& capacityKib);

// The state a status and a layout describe; `startMoved` is set when the
// first partition does not start at 0.
FlashState FlashStateFromLayout(uint8_t modeByte, uint32_t capacityKib,
                                const std::vector<FlashPartition>& layout, bool& startMoved);

// A new layout for a request on a disk of `capacityKib`, keeping
// `reservedStartKib` in front. The request's size is rounded down to whole
// MiB and stored back. 0, or 8 when the first partition does not fit.
int BuildFlashLayout(FlashState& request, uint32_t capacityKib, uint32_t reservedStartKib,
                     std::vector<FlashPartition>& out);

// The model name with " Token" for exactly "Varnock"; falls back to the model
// name and then "USB Token" when longer than 14.
std::string TokenVolumeLabel(const std::string& model);
// The model name with " Flash"; falls back to the model name, then "Token Flash".
std::string FlashVolumeLabel(const std::string& model);

// The EF command of a flash mode: P1 and P2; false for a mode outside 1-5.
bool FlashModeCommand(int mode, uint8_t& p1, uint8_t& p2);

}  // namespace Varnock
