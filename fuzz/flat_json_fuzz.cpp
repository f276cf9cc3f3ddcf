// Fuzz target for the sign-in server's flat JSON replies: any server, or
// anything between, can answer with any 2048 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/flat_json.h"

namespace {

// Gives the same bytes to both reply parsers, each with a map already holding an entry, and aborts
// on a broken rule so that the fuzzer sees a crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReplyMap map{{"before", "x"}};
    const int result = ParseFlatJsonObject(map, text);
    Check(result == 0 || result == 87);
    if (result == 0) {
        Check(text.size() >= 2 && text.front() == '{' && text.back() == '}');
        for (const auto& [key, value] : map) {
            Check(key.find('"') == std::string::npos);
            Check(value.find('"') == std::string::npos && value.find(',') == std::string::npos);
        }
    } else if (!text.empty() && text.front() == '{' && text.back() == '}') {
        // A refused text in braces must also have cleared the entry put in beforehand.
        Check(map.empty());
    }
    ReplyMap reply{{"stale", "y"}};
    ParseReplyBody(reply, text);
    // A text containing this word may set the key itself, so only other texts prove the old entry
    // gone.
    Check(reply.count("stale") == 0 || text.find("stale") != std::string_view::npos);
    return 0;
}
