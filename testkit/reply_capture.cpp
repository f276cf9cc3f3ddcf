/*
 * Saves vault and card replies as files in the folder named by TOLVANE_CAPTURE_DIR, and does
 * nothing when that is unset or empty. Each vault message gets its own file, while card replies
 * are appended to the file chosen when their handle connected. One mutex covers the counter, the
 * handle map and the writes.
 */
#include "testkit/reply_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace Testkit {
namespace {

const char* Folder() {
    static const char* const folder = [] {
        const char* value = std::getenv("TOLVANE_CAPTURE_DIR");
        return value != nullptr && value[0] != '\0' ? value : nullptr;
    }();
    return folder;
}

std::mutex g_mutex;
unsigned long g_next = 0;
std::map<uintptr_t, std::string> g_card_files;

// Call with g_mutex held, for g_next, and only when Folder() is not null.
std::string NewPath(const char* kind) {
    return std::string(Folder()) + "/" + kind + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_next++);
}

void Write(const std::string& path, const char* mode, const uint8_t* data, size_t length) {
    if (std::FILE* file = std::fopen(path.c_str(), mode)) {
        std::fwrite(data, 1, length, file);
        std::fclose(file);
    }
}

}  // namespace

void CaptureVaultReply(const std::vector<uint8_t>& message) {
    if (Folder() == nullptr) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    Write(NewPath("vault"), "wb", message.data(), message.size());
}

void CaptureCardConnect(uintptr_t handle) {
    if (Folder() == nullptr) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A handle value seen before moves on to a new file.
    g_card_files[handle] = NewPath("card");
}

void CaptureCardReply(uintptr_t handle, const uint8_t* reply, size_t length) {
    if (Folder() == nullptr || length > 0xFFFF) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_card_files.find(handle);
    if (it == g_card_files.end()) return;
    // Each reply follows its length, high byte first: 258 bytes are preceded by 01 02.
    const uint8_t size[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    Write(it->second, "ab", size, sizeof(size));
    Write(it->second, "ab", reply, length);
}

}  // namespace Testkit
