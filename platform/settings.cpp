/*
 * Loads one key file into a map of groups to keys and text values, and hands the values out as
 * strings, numbers or bytes. Get() creates the process-wide object on first use through FindFile
 * and LoadFile and keeps it even when loading fails, so later calls do not retry. The getters
 * leave their output untouched on failure and go through Report, which sets the thread's last
 * error and logs it. Success clears that error, so LastError must be read before the next getter
 * call on the same thread.
 */
#include "platform/settings.h"

#include <glib.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/xdg_dirs.h"

namespace Platform {
namespace {

// Guards the creation and replacement of g_settings. The reference from Get() is used after the
// lock is released, so Replace must not run while another thread reads settings.
std::mutex g_mutex;
DeploymentSettings* g_settings = nullptr;  // owned; replaced only by Replace()
thread_local std::string t_lastError;

const char kRelativePath[] = "tolvane/deployment.conf";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The map would free its strings without overwriting them, so the values are wiped first.
DeploymentSettings::~DeploymentSettings() {
    for (auto& group : values_)
        for (auto& entry : group.second) Wipe(entry.second.data(), entry.second.size());
}

// The user's folder goes ahead of the system ones and the first regular file wins outright. Files
// are not merged, so a user file hides every value of a system file.
std::string DeploymentSettings::FindFile() {
    std::vector<std::string> dirs = SystemConfigDirs();
    if (std::string home = UserConfigDir(); !home.empty()) dirs.insert(dirs.begin(), home);
    for (const std::string& dir : dirs) {
        std::string path = dir + "/" + kRelativePath;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path;
    }
    return {};
}

int DeploymentSettings::LoadFile(const std::string& path, DeploymentSettings& out, std::string& error) {
    GKeyFile* file = g_key_file_new();
    GError* gerror = nullptr;
    if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &gerror)) {
        error =
            "cannot read deployment settings " + path + ": " + (gerror ? gerror->message : "unknown error");
        if (gerror) g_error_free(gerror);
        g_key_file_free(file);
        return kSettingMissing;
    }
    // Filled locally and moved into out at the end, so a file that fails to load leaves the
    // caller's settings as they were.
    DeploymentSettings settings;
    gsize groupCount = 0;
    gchar** groups = g_key_file_get_groups(file, &groupCount);
    for (gsize g = 0; g < groupCount; ++g) {
        gsize keyCount = 0;
        gchar** keys = g_key_file_get_keys(file, groups[g], &keyCount, nullptr);
        for (gsize k = 0; keys != nullptr && k < keyCount; ++k) {
            gchar* value = g_key_file_get_string(file, groups[g], keys[k], nullptr);
            // GLib returns null for a value it cannot decode, such as one with an invalid escape.
            // It is skipped, and a getter later reports it as missing.
            if (value != nullptr) {
                settings.values_[groups[g]][keys[k]] = value;
                // The map has its own copy by now, and g_free does not overwrite what it releases.
                Wipe(value, std::char_traits<char>::length(value));
                g_free(value);
            }
        }
        g_strfreev(keys);
    }
    g_strfreev(groups);
    g_key_file_free(file);
    settings.source_ = path;
    out = std::move(settings);
    error.clear();
    return kSettingOk;
}

const DeploymentSettings& DeploymentSettings::Get() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_settings == nullptr) {
        g_settings = new DeploymentSettings();
        std::string path = FindFile();
        std::string error;
        if (path.empty()) {
            std::fprintf(stderr, "tolvane: no deployment settings (%s) in the XDG config folders\n",
                         kRelativePath);
        } else if (LoadFile(path, *g_settings, error) != kSettingOk) {
            std::fprintf(stderr, "tolvane: %s\n", error.c_str());
            syslog(LOG_ERR, "%s", error.c_str());
        }
    }
    return *g_settings;
}

// Assigns into the existing object, so references from Get() stay valid and see the new values.
// Called before the first Get(), it keeps the file from being loaded.
void DeploymentSettings::Replace(DeploymentSettings settings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_settings == nullptr) g_settings = new DeploymentSettings();
    *g_settings = std::move(settings);
}

const std::string& DeploymentSettings::LastError() {
    return t_lastError;
}

// Hands result back so that a getter can report and return in one statement. The message names the
// group, key and source but not the value, which may be a secret.
int DeploymentSettings::Report(int result, const std::string& group, const std::string& key,
                               const char* what) const {
    std::string where =
        source_.empty() ? std::string("no deployment settings file was found") : "in " + source_;
    t_lastError = "deployment setting [" + group + "] " + key + " is " + what + " (" + where + ")";
    std::fprintf(stderr, "tolvane: %s\n", t_lastError.c_str());
    syslog(LOG_ERR, "%s", t_lastError.c_str());
    return result;
}

bool DeploymentSettings::Has(const std::string& group, const std::string& key) const {
    auto g = values_.find(group);
    return g != values_.end() && g->second.count(key) != 0;
}

void DeploymentSettings::Set(const std::string& group, const std::string& key, const std::string& value) {
    values_[group][key] = value;
    // Makes Loaded() true and keeps Report from saying that no file was found. The path of a
    // loaded file is kept.
    if (source_.empty()) source_ = "(set in process)";
}

int DeploymentSettings::GetString(const std::string& group, const std::string& key, std::string& out) const {
    auto g = values_.find(group);
    if (g == values_.end()) return Report(kSettingMissing, group, key, "missing");
    auto v = g->second.find(key);
    if (v == g->second.end()) return Report(kSettingMissing, group, key, "missing");
    out = v->second;
    t_lastError.clear();
    return kSettingOk;
}

int DeploymentSettings::GetInt(const std::string& group, const std::string& key, long long& out) const {
    std::string text;
    int rc = GetString(group, key, text);
    if (rc != kSettingOk) return rc;
    gchar* end = nullptr;
    // Overflow shows only in errno, which must be zero beforehand. Base 0 goes by the prefix:
    // "0x10" gives 16, "010" gives 8 and "10" gives 10.
    errno = 0;
    gint64 value = g_ascii_strtoll(text.c_str(), &end, 0);
    // Empty text leaves end on the terminator with errno zero, so it needs its own test. For "10s"
    // end stops on the "s".
    if (text.empty() || end == nullptr || *end != '\0' || errno != 0)
        return Report(kSettingMalformed, group, key, "not a whole number");
    out = value;
    return kSettingOk;
}

// Reads the stored text in place, since GetString would make another copy in ordinary memory. An
// empty value succeeds with zero bytes.
int DeploymentSettings::GetBytes(const std::string& group, const std::string& key, SecureBytes& out) const {
    auto g = values_.find(group);
    const std::string* text = nullptr;
    if (g != values_.end()) {
        auto v = g->second.find(key);
        if (v != g->second.end()) text = &v->second;
    }
    if (text == nullptr) return Report(kSettingMissing, group, key, "missing");
    SecureBytes bytes;
    // One locked block from the start: each growth would lock and unlock
    // pages anew.
    bytes.reserve(text->size() / 2);
    // -1 means no digit is waiting. For "0A:1b", 0 waits, A completes 0x0A, the colon is skipped,
    // and 1 and b give 0x1B. "1:b" is refused, as separators are skipped only between pairs.
    int high = -1;
    for (char c : *text) {
        if (high < 0 && (c == ' ' || c == ':' || c == '-' || c == '\t')) continue;
        int value = HexValue(c);
        if (value < 0) return Report(kSettingMalformed, group, key, "not hexadecimal bytes");
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0) return Report(kSettingMalformed, group, key, "not hexadecimal bytes (odd digit count)");
    out = std::move(bytes);
    t_lastError.clear();
    return kSettingOk;
}

int DeploymentSettings::GetBytes(const std::string& group, const std::string& key, size_t size,
                                 SecureBytes& out) const {
    SecureBytes bytes;
    int rc = GetBytes(group, key, bytes);
    if (rc != kSettingOk) return rc;
    // The inner call has cleared the last error, and Report sets it again. A size of 16 needs 32
    // digits, separators aside.
    if (bytes.size() != size)
        return Report(kSettingMalformed, group, key, ("not " + std::to_string(size) + " bytes long").c_str());
    out = std::move(bytes);
    return kSettingOk;
}

}  // namespace Platform
