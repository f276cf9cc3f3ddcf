// How a token's built-in flash is shared between its startup disk and its
// encrypted disk when it is registered: the record the register request
// carries, and the rule that fills it.
#pragma once

#include <cstdint>

namespace Varnock {

struct TokenOperationRequest;

// The startup-disk and encrypted-disk options, as the items of the two
// choices of the flash-disk dialog.
enum StartupDiskOption : int {
    kStartupDefault = 0,         // the default read-only startup disk
    kStartupCustomReadOnly = 1,  // a custom one, read-only once the token is removed
    kStartupCustomWritable = 2,
};
enum EncryptedDiskOption : int {
    kEncryptedWritable = 0,
    kEncryptedReadOnly = 1,
};

inline constexpr uint8_t kFlashReadOnly = 128;
// Neither disk is made on a flash of fewer MB.
inline constexpr uint32_t kMinFlashDiskMb = 64;

struct FlashLayoutRecord {
    uint8_t customStartup = 0;
    int32_t startupSizeMb = 0;
    uint8_t startupAttribute = 0;
    uint8_t levelByte = 0;
    uint8_t encryptedAttribute = 0;
};

// Fills `record` for a flash of `flashSizeMb` and returns the encrypted
// disk's size in MB. `level` is the request's security level (the preview
// passes 1); `percent` is the share of the startup disk, 0 to 100 (outside
// values are taken as the nearer end).
uint32_t ComputeFlashLayout(int startupOption, int encryptedOption, uint8_t level, int percent,
                            uint32_t flashSizeMb, FlashLayoutRecord& record);

// Puts the record into a request's flash layout and marks it given.
void SetRequestFlashLayout(TokenOperationRequest& request, const FlashLayoutRecord& record);

}  // namespace Varnock
