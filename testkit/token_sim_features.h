// The token simulator's state for the card features: PIV keys by key
// reference, the card-management key and its challenge, the login key, the
// record chain opened by a Master, and the flash disk. A test reads and sets
// it between commands through TokenSimulator::Features().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Testkit {

// A PIV key as the card holds it: big-endian parts without leading zeros
// ("n", "e", "d", "p", "q", "dp", "dq", "qinv"; ECC "x", "y", "s").
struct SimPivKey {
    uint8_t algorithm = 0;
    bool generated = false;
    std::map<std::string, std::vector<uint8_t>> parts;
};

struct SimCardFeatures {
    // The triple-DES card-management key (empty: disabled); starts as the
    // deployment's.
    std::vector<uint8_t> managementKey;
    std::vector<uint8_t> managementChallenge;
    bool managementAuthenticated = false;
    bool pukDisabled = false;
    std::vector<uint8_t> puk;
    std::map<uint8_t, SimPivKey> pivKeys;

    // The key of the last login-class import: the login transform's key.
    std::vector<uint8_t> loginKey;
    // Set by a login-class import until the next reset: record blobs of
    // other identifiers then open (a Master unwrapping down its chain).
    bool chainOpen = false;
    // Online approval: the challenge given out, answered by the server with
    // AES-256-ECB under the token's own key.
    std::vector<uint8_t> approvalChallenge;

    // Flash disk: absent unless a capacity is set.
    bool flashPresent = false;
    uint32_t flashCapacityKib = 0;
    uint8_t flashMode = 0;
    std::map<uint8_t, std::string> volumeLabels;  // by partition type
};

}  // namespace Testkit
