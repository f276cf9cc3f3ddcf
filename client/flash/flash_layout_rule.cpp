#include "client/flash/flash_layout_rule.h"

#include <algorithm>

#include "token/master/operation_request.h"

namespace Varnock {
namespace {

// A share of the startup disk is taken in steps of this many MB; a smaller
// share gives the minimum disk.
constexpr uint32_t kStartupStepMb = 512;

}  // namespace

uint32_t ComputeFlashLayout(int startupOption, int encryptedOption, uint8_t level, int percent,
                            uint32_t flashSizeMb, FlashLayoutRecord& record) {
    uint32_t startup = 0, encrypted = 0;
    uint32_t total = flashSizeMb;
    if (total >= kMinFlashDiskMb) {
        // A custom startup disk keeps the default one's space for itself.
        if (startupOption != kStartupDefault) total -= kMinFlashDiskMb;
        if (total >= kMinFlashDiskMb) {
            const uint32_t share = static_cast<uint32_t>(std::clamp(percent, 0, 100));
            if (share == 0) {
                startup = kMinFlashDiskMb;
            } else if (share == 100) {
                startup = total - kMinFlashDiskMb;
            } else {
                // 64 bits: a 32-bit product would wrap on a flash above 42 TB.
                const uint64_t part = uint64_t{share} * total / 100;
                startup = part >= kStartupStepMb ? static_cast<uint32_t>(part - part % kStartupStepMb)
                                                 : kMinFlashDiskMb;
            }
            encrypted = total - startup;
        }
    }
    record.customStartup = startupOption != kStartupDefault ? 1 : 0;
    record.startupSizeMb = static_cast<int32_t>(startup);
    record.startupAttribute = startupOption == kStartupCustomWritable ? 0 : kFlashReadOnly;
    record.levelByte = level;
    record.encryptedAttribute = encryptedOption == kEncryptedReadOnly ? kFlashReadOnly : level;
    return encrypted;
}

void SetRequestFlashLayout(TokenOperationRequest& request, const FlashLayoutRecord& record) {
    request.flashGiven = 1;
    request.newLayout = record.customStartup;
    request.privateSizeMib = record.startupSizeMb;
    request.flashAttribute1 = record.startupAttribute;
    request.flashAttribute2 = record.levelByte;
    request.flashAttribute3 = record.encryptedAttribute;
}

}  // namespace Varnock
