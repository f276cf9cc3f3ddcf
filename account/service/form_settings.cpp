/*
 * Holds the path prefix and the request key behind one mutex and hands out copies, so a reader
 * keeps no reference to a string that a setter may change. While no key has been set here, each
 * call reads the deployment's setting again.
 */
#include "account/service/form_settings.h"

#include <mutex>

#include "platform/secure_memory.h"
#include "platform/settings.h"

namespace {

std::mutex g_mutex;
std::string g_pathPrefix = kDefaultFormPathPrefix;
std::string g_hashMarker;

// The request key must be printable ASCII: it goes into every request body.
bool IsPrintableAscii(const std::string& text) {
    // A space (0x20) is refused too. Bytes from 0x80 up fail either way: negative where char is
    // signed, above 0x7E where it is not.
    for (char c : text)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::string GetFormPathPrefix() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pathPrefix;
}

void SetFormPathPrefix(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pathPrefix = prefix;
}

std::string GetFormHashMarker() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_hashMarker.empty()) return g_hashMarker;
    }
    std::string marker;
    if (Platform::DeploymentSettings::Get().GetString("account", "hash_marker", marker) !=
        Platform::kSettingOk)
        return {};
    if (!IsPrintableAscii(marker)) {
        Platform::Wipe(marker.data(), marker.size());
        return {};
    }
    return marker;
}

void SetFormHashMarker(const std::string& marker) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Wiped before the assignment, which may free the old buffer with the key still in it.
    Platform::Wipe(g_hashMarker.data(), g_hashMarker.size());
    g_hashMarker = marker;
}
