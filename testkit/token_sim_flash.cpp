// The token simulator's flash disk: status, mode and volume labels (the
// layout itself is the data object 5FC50B).
#include "testkit/token_sim.h"
#include "testkit/token_sim_features.h"
#include "token/card/tlv.h"

namespace Testkit {

namespace {

// The status reports the capacity with this much in front of the disk.
constexpr uint32_t kCapacityOffset = 129;

}  // namespace

TokenSimulator::Reply TokenSimulator::Flash(uint8_t p1, uint8_t p2, const Bytes& data) {
    SimCardFeatures& f = FeaturesLocked();
    if (!f.flashPresent) return {{}, 0x6D00};
    switch (p1) {
        case 0x00:
            if (p2 != 0) return {{}, 0x6A86};
            f.flashMode = 0;
            return {};
        case 0x01:
            if (p2 < 1 || p2 > 4) return {{}, 0x6A86};
            f.flashMode = p2;
            return {};
        case 0x03: {
            Varnock::TlvBuffer reply(32);
            reply.AppendInteger(0x80, f.flashMode);
            const uint8_t ready = 0;
            reply.AppendBytes(0x84, &ready, 1);
            reply.AppendInteger(0x85, static_cast<uint64_t>(f.flashCapacityKib) + kCapacityOffset);
            reply.Enclose(0x65);
            return {reply.Release(), 0x9000};
        }
        case 0x05:
            if (version_ < 119) return {{}, 0x6D00};
            if (p2 < 1 || p2 > 4 || data.size() > 14) return {{}, 0x6A80};
            f.volumeLabels[p2] = std::string(data.begin(), data.end());
            return {};
        default:
            return {{}, 0x6A86};
    }
}

}  // namespace Testkit
