// Fuzz target for the update server's version reply and what is built from
// it: the download address must stay an https address on a checked host, and
// the digest decoding must stay inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/https_target.h"
#include "app/version_reply.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reply = ParseVersionReply(text);
    UpdateOffer offer;
    if (!ChooseUpdate(reply, 18, offer)) return 0;
    Check(LeadingVersionNumber(offer.version) > 18);

    uint8_t digest[32];
    const size_t decoded = HexToBytes(digest, sizeof(digest), offer.hash);
    Check(decoded <= sizeof(digest) + 1);

    HttpsTarget target;
    if (MakeHttpsTarget(offer.host, offer.path, target)) {
        Check(target.url.rfind("https://" + target.host + ":", 0) == 0);
        Check(target.port >= 1 && target.port <= 65535);
        for (char c : target.url) {
            const auto u = static_cast<unsigned char>(c);
            Check(u > 0x20 && u < 0x7F && c != '#');
        }
        Check(target.url.find('/', 8) == target.url.find('/', 8 + target.host.size()));
    }
    return 0;
}
