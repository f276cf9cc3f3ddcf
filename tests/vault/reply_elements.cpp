/*
 * Encodes the elements into one TLV buffer, status first, and encloses them in the command's tag
 * last.
 */
#include "reply_elements.h"

#include "token/card/tlv.h"

namespace VaultTest {

std::vector<uint8_t> Int(uint64_t value) {
    std::vector<uint8_t> bytes;
    // Low bytes are taken first and put in front: 0x1234 gives 12 34, and 0 gives no bytes.
    for (; value != 0; value >>= 8) bytes.insert(bytes.begin(), static_cast<uint8_t>(value));
    return bytes;
}

std::vector<uint8_t> Reply(uint8_t command, const std::vector<Element>& elements) {
    Varnock::TlvBuffer buffer;
    buffer.AppendInteger(0x01, 0);
    for (const Element& e : elements) buffer.AppendBytes(e.tag, e.value);
    buffer.Enclose(command);
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

}  // namespace VaultTest
