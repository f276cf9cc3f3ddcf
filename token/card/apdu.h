// Command APDU rules shared by the card layer and its tests: block sizes, the
// status-word table and the applet's identity in its SELECT reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Varnock {

// Data bytes per APDU; the secure channel's envelope (5 + 223 + 16 bytes
// wrapped, with its header) still fits a one-byte Lc.
inline constexpr size_t kBlockPlain = 255;
inline constexpr size_t kBlockChannel = 223;
// Commands longer than this are preceded by a bare GET RESPONSE.
inline constexpr size_t kBareGetResponseAbove = 64;

inline constexpr uint8_t kClaLast = 0x00;
inline constexpr uint8_t kClaChained = 0x10;
inline constexpr uint8_t kInsGetResponse = 0xC0;
inline constexpr uint8_t kInsSelect = 0xA4;
inline constexpr uint8_t kInsEnvelope = 0xE9;

// The token applet's identifier.
inline constexpr uint8_t kAppletAid[7] = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
// Applets below this version are refused.
inline constexpr int kMinAppletVersion = 96;
// Shortest SELECT reply that carries the maker's identification.
inline constexpr size_t kSelectReplyMin = 35;

// The result a status word maps to (63xx: wrong PIN or answer, tries in the
// low four bits of SW2, which MapStatusWord keeps on the connection).
int StatusWordResult(uint16_t sw);

// The maker's identification in a SELECT reply: four values at fixed places,
// each equal to its deployment setting.
struct MakerIdentification {
    std::vector<uint8_t> at7;   // 4 bytes
    std::vector<uint8_t> at11;  // 2 bytes
    std::vector<uint8_t> at13;  // 1 byte
    std::vector<uint8_t> at19;  // 16 bytes
};
// From the deployment settings ([token] maker_id_*); 0 or the settings error.
int LoadMakerIdentification(MakerIdentification& out);
bool CarriesMakerIdentification(const std::vector<uint8_t>& reply, const MakerIdentification& id);

}  // namespace Varnock
