// Fuzz target for the decoders of what a token hands back: management
// information, group lists, flash layout and status, the login messages, a
// CHUID and a key-generation reply. The first byte picks the decoder. Besides
// not crashing, a decoded record must survive its own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "token/features/flash_layout.h"
#include "token/features/login_records.h"
#include "token/master/management_info.h"
#include "token/features/piv_objects.h"

namespace {

// Stops the process on a broken rule in every build type, so a wrong result counts as a finding
// just as a crash does.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Order matters: the same groups in another sequence are not equal. Sizes are compared first,
// which keeps b[i] in range.
bool SameGroups(const std::vector<Varnock::TokenGroup>& a, const std::vector<Varnock::TokenGroup>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].flags != b[i].flags) return false;
    }
    return true;
}

// Compares two decoded records, not bytes, so input that differs from the encoder's own form can
// still pass. What must hold is that encoding and decoding again changes none of the fields
// compared.
void ManagementInfoRoundTrip(const std::vector<uint8_t>& input) {
    const Varnock::ManagementInfo info = Varnock::DecodeManagementInfo(input);
    const Varnock::ManagementInfo back = Varnock::DecodeManagementInfo(Varnock::EncodeManagementInfo(info));
    Check(back.modelCode == info.modelCode && back.securityLevel == info.securityLevel &&
          back.modelName == info.modelName && back.strongPinRequired == info.strongPinRequired &&
          back.pinStampOffsetDays == info.pinStampOffsetDays && back.value8F == info.value8F &&
          back.managementServer == info.managementServer && back.offlineDeadline == info.offlineDeadline &&
          back.maxOfflineUses == info.maxOfflineUses && back.blob82 == info.blob82 &&
          back.blob83 == info.blob83 && back.blob84 == info.blob84 && back.name87 == info.name87 &&
          back.name88 == info.name88);
    Check(SameGroups(back.groups, info.groups));
}

// Follows the same decode, encode, decode path as the management information, with the extra texts
// compared in order as well.
void GroupListRoundTrip(const std::vector<uint8_t>& input) {
    const Varnock::GroupList list = Varnock::DecodeGroupList(input);
    const Varnock::GroupList back = Varnock::DecodeGroupList(Varnock::EncodeGroupList(list));
    Check(SameGroups(back.groups, list.groups) && back.extraTexts == list.extraTexts &&
          back.text8C == list.text8C && back.text8D == list.text8D);
}

void FlashRoundTrip(const std::vector<uint8_t>& input) {
    const auto layout = Varnock::DecodeFlashLayout(input);
    const auto back = Varnock::DecodeFlashLayout(Varnock::EncodeFlashLayout(layout));
    // Must come before the loop, which indexes layout by the size of back.
    Check(back.size() == layout.size());
    for (size_t i = 0; i < back.size(); ++i) {
        Check(back[i].sizeKib == layout[i].sizeKib && back[i].startKib == layout[i].startKib &&
              back[i].type == layout[i].type && back[i].attribute == layout[i].attribute &&
              back[i].code == layout[i].code && back[i].labelled == layout[i].labelled);
    }
    // The call below takes the first input byte as an argument, or 0 when there is none, because
    // input[0] on an empty vector is undefined. Its result is dropped.
    bool moved = false;
    (void)Varnock::FlashStateFromLayout(input.empty() ? 0 : input[0], 0, layout, moved);
    uint8_t mode = 0;
    uint32_t capacity = 0;
    (void)Varnock::ParseFlashStatus(input, mode, capacity);
}

void LoginMessages(const std::vector<uint8_t>& input) {
    Varnock::LoginChallenge challenge;
    // A rejected message proves nothing here; an accepted one must not be longer than the stated
    // maximum.
    if (Varnock::ParseLoginChallenge(input, challenge)) Check(input.size() <= Varnock::kLoginMessageMax);
    const uint8_t proof[Varnock::kLoginKeySize] = {};
    (void)Varnock::ProofMatches(input, proof);
    // Left uninitialised because it is only a place for output, and nothing here reads it
    // afterwards.
    uint8_t block[Varnock::kMasterBlockSize];
    (void)Varnock::DecodeMasterBlock(input, block);
}

void PivReplies(const std::vector<uint8_t>& input, uint8_t algorithm) {
    (void)Varnock::ChuidCarriesData(input);
    Varnock::PivSlotOperation operation;
    operation.algorithm = algorithm;
    // 0 means the key was read. Only then, and only for an elliptic-curve algorithm, is the X part
    // checked: it must have exactly the algorithm's bits divided by 8, so 256 bits need 32 bytes.
    if (Varnock::ReadGeneratedPublicKey(input, operation) == 0 && Varnock::IsEccAlgorithm(algorithm)) {
        Check(operation.parts[Varnock::kPartEccX].size() ==
              static_cast<size_t>(Varnock::PivAlgorithmBits(algorithm)) / 8);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The selector byte must exist before data[0] is read and data + 1 is formed.
    if (size == 0) return 0;
    // The decoders get a copy without the selector, in a buffer of its own, so a memory checker
    // can notice a read past its end. A single byte of data gives an empty input.
    const std::vector<uint8_t> input(data + 1, data + size);
    // The remainder picks the decoder: 7 % 5 is 2, the flash records. Remainder 4 falls to the
    // default branch.
    switch (data[0] % 5) {
        case 0:
            ManagementInfoRoundTrip(input);
            break;
        case 1:
            GroupListRoundTrip(input);
            break;
        case 2:
            FlashRoundTrip(input);
            break;
        case 3:
            LoginMessages(input);
            break;
        default: {
            const uint8_t algorithms[] = {0x06, 0x07, 0x11, 0x14};
            // The quotient picks the algorithm, so one byte serves both choices. Here data[0]
            // leaves remainder 4: 4 gives index 0, 9 gives 1, 14 gives 2, 19 gives 3, and 24 wraps
            // to 0.
            PivReplies(input, algorithms[(data[0] / 5) % 4]);
        }
    }
    return 0;
}
