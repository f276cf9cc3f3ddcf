#include "app/user_key.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

#include "token/text.h"

namespace App {

namespace {

// The values were read into 48 bytes of UTF-16 with its terminating null.
constexpr size_t kValueUnits = 23;
// The key's file under the user's configuration folder, and its group.
constexpr char kKeyFolder[] = "SOFTWARE";
constexpr char kKeyFile[] = "Tolvane.conf";
constexpr char kKeyGroup[] = "Tolvane";

// Read at every use: tests move the folder.
std::string ConfigHome() {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home && *home) return home;
    const char* user = std::getenv("HOME");
    return std::string(user ? user : g_get_home_dir()) + "/.config";
}

std::string KeyFolder() {
    return ConfigHome() + "/" + kKeyFolder;
}
std::string KeyPath() {
    return KeyFolder() + "/" + kKeyFile;
}

// The key's values, or null when the key does not exist.
GKeyFile* OpenKey() {
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_file(file, KeyPath().c_str(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(file, kKeyGroup)) {
        g_key_file_free(file);
        return nullptr;
    }
    return file;
}

size_t Utf16Units(const std::wstring& text) {
    size_t units = 0;
    for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// The value's characters, or "" when it is missing or does not fit.
std::string ReadShortValue(GKeyFile* key, const char* name) {
    gchar* raw = g_key_file_get_value(key, kKeyGroup, name, nullptr);
    if (!raw) return {};
    std::string value = raw;
    g_free(raw);
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) return {};
    if (Utf16Units(Varnock::Utf8ToWide(value)) > kValueUnits) return {};
    return value;
}

// Writes one value, creating the folder (0700) and the file (0600); the file
// is replaced as a whole. False when it cannot be written.
bool WriteValue(const char* name, const std::string& value) {
    if (g_mkdir_with_parents(KeyFolder().c_str(), 0700) != 0) return false;
    GKeyFile* file = g_key_file_new();
    g_key_file_load_from_file(file, KeyPath().c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_value(file, kKeyGroup, name, value.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    g_key_file_free(file);
    bool ok = data && g_file_set_contents_full(KeyPath().c_str(), data, static_cast<gssize>(length),
                                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    g_free(data);
    return ok;
}

}  // namespace

void SaveSchoolId(const std::string& school_id) {
    // A value a key file cannot hold on one line is not stored.
    if (school_id.find_first_of("\r\n") != std::string::npos) return;
    WriteValue("SchoolID", school_id);
}

std::string LoadSchoolId() {
    GKeyFile* key = OpenKey();
    if (!key) return {};
    std::string value = ReadShortValue(key, "SchoolID");
    g_key_file_free(key);
    return value;
}

bool TakeShowWelcome() {
    GKeyFile* key = OpenKey();
    if (!key) return true;  // a first start: no user key yet
    bool asked = !ReadShortValue(key, "ShowWelcome").empty();
    g_key_file_free(key);
    // Emptied rather than removed: an empty request asks nothing.
    if (asked) WriteValue("ShowWelcome", "");
    return asked;
}

}  // namespace App
