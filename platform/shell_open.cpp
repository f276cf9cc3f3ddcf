/*
 * Checks an address against a short list of accepted forms, then passes it to the test hook if one
 * is set, otherwise to GIO.
 */
#include "platform/shell_open.h"

#include <gio/gio.h>

#include <mutex>

namespace Platform {
namespace {

std::mutex g_mutex;
ShellOpenHook g_hook;

}  // namespace

bool IsOpenableAddress(const std::string& address) {
    // Zero counts as a control character here, so c_str() below cannot cut the text short. The
    // cast keeps UTF-8 bytes from comparing as negative.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool web = scheme == "http" || scheme == "https";
    // A mail draft names its recipient, or only its fields ("mailto:?subject=...").
    const char* query = g_uri_get_query(uri);
    const bool mailFields = g_uri_get_path(uri)[0] != '\0' || (query != nullptr && query[0] != '\0');
    bool ok = (web && host != nullptr && host[0] != '\0') || (scheme == "mailto" && mailFields);
    g_uri_unref(uri);
    return ok;
}

int ShellOpen(const std::string& address) {
    if (!IsOpenableAddress(address)) return kShellOpenRefused;
    ShellOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so the hook runs without the lock and may itself call SetShellOpenHook.
        hook = g_hook;
    }
    if (hook) return hook(address);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        if (error != nullptr) g_error_free(error);
        return kShellOpenNoHandler;
    }
    return kShellOpenOk;
}

bool IsSchemeHandlerRegistered(const std::string& scheme) {
    if (scheme.empty()) return false;
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (info == nullptr) return false;
    g_object_unref(info);
    return true;
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old hook ends up in the parameter and is returned, so a test can restore it.
    std::swap(g_hook, hook);
    return hook;
}

}  // namespace Platform
