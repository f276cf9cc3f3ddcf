#include "tests/guikit/memory_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace Guikit {
namespace {

struct Range {
    uintptr_t start = 0;
    uintptr_t end = 0;
};

// The sanitizer reserves terabytes of shadow as writable mappings; nothing
// of the program lives in mappings that large.
constexpr uintptr_t kLargestScanned = uintptr_t{1} << 30;
constexpr size_t kChunk = size_t{1} << 20;

std::vector<Range> WritableMappings() {
    std::vector<Range> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        Range range;
        char dash = 0;
        std::string perms;
        if (!(fields >> std::hex >> range.start >> dash >> range.end >> perms)) continue;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
        if (range.end - range.start > kLargestScanned) continue;
        out.push_back(range);
    }
    return out;
}

// `range` without the parts that `hole` covers.
std::vector<Range> Without(const std::vector<Range>& ranges, Range hole) {
    std::vector<Range> out;
    for (const Range& r : ranges) {
        if (hole.end <= r.start || r.end <= hole.start) {
            out.push_back(r);
            continue;
        }
        if (r.start < hole.start) out.push_back({r.start, hole.start});
        if (hole.end < r.end) out.push_back({hole.end, r.end});
    }
    return out;
}

}  // namespace

bool MemoryHoldsWide(const std::string& text) {
    if (text.empty()) return false;
    // The needle and the read buffer live in a mapping of their own, taken
    // out of the scan and unmapped afterwards, so no stale copy is left.
    const size_t needleSize = text.size() * 4;
    const size_t mapped = kChunk + needleSize * 2;
    void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return false;
    auto* needle = static_cast<uint8_t*>(area);
    uint8_t* buffer = needle + needleSize;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t c = static_cast<unsigned char>(text[i]);
        std::memcpy(needle + i * 4, &c, 4);
    }
    std::vector<Range> ranges = Without(
        WritableMappings(), {reinterpret_cast<uintptr_t>(area), reinterpret_cast<uintptr_t>(area) + mapped});

    // Read through the kernel: freed memory the sanitizer guards is read
    // without its checks.
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    bool found = false;
    for (const Range& r : ranges) {
        for (uintptr_t at = r.start; at < r.end && !found;) {
            const size_t want = std::min<uintptr_t>(kChunk + needleSize, r.end - at);
            const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0) break;
            found = std::search(buffer, buffer + got, needle, needle + needleSize) != buffer + got;
            if (static_cast<size_t>(got) < want || at + got >= r.end) break;
            at += static_cast<uintptr_t>(got) - (needleSize - 1);
        }
        if (found) break;
    }
    if (mem >= 0) close(mem);
    munmap(area, mapped);
    return found;
}

}  // namespace Guikit
