#include "platform/registry.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/shell_open.h"
#include "platform/xdg_dirs.h"

namespace Platform {
namespace {

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    // A trailing backslash ("SOFTWARE\Tolvane\") names the same key.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

bool IsValidComponent(const std::string& part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
        if (c == '/' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool IsValidName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '=' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

}  // namespace

int WriteRegistryString(const std::string& path, const std::string& name, const std::string& value) {
    // A key file holds one line per value.
    if (value.find_first_of("\r\n") != std::string::npos) return kRegistryBadName;
    std::string root = UserConfigDir();
    std::string group;
    std::string file = RegistryKeyFile(root, path, &group);
    if (root.empty() || file.empty() || !IsValidName(name)) return kRegistryBadName;
    std::string folder = file.substr(0, file.rfind('/'));
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return kRegistryAccess;
    KeyFilePtr keys(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
        bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        g_error_free(error);
        if (!missing) return kRegistryAccess;  // never overwrite a file we could not read
    }
    g_key_file_set_value(keys.get(), group.c_str(), name.c_str(), value.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys.get(), &length, nullptr);
    bool written = g_file_set_contents_full(file.c_str(), data, static_cast<gssize>(length),
                                            G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    g_free(data);
    return written ? kRegistryOk : kRegistryAccess;
}

std::string RegistryKeyFile(const std::string& root, const std::string& path, std::string* group) {
    std::vector<std::string> parts = SplitPath(path);
    for (const std::string& part : parts)
        if (!IsValidComponent(part)) return {};
    const std::string& fileName = parts.size() == 1 ? parts[0] : parts[1];
    if (group != nullptr) {
        group->clear();
        for (size_t i = parts.size() == 1 ? 0 : 1; i < parts.size(); ++i) {
            if (!group->empty()) group->push_back('/');
            *group += parts[i];
        }
    }
    return root + "/" + parts[0] + "/" + fileName + ".conf";
}

RegistryKey::RegistryKey() = default;

RegistryKey::~RegistryKey() {
    if (file_ != nullptr) g_key_file_free(file_);
}

int RegistryKey::Open(RegistryHive hive, const std::string& path) {
    if (file_ != nullptr) {
        g_key_file_free(file_);
        file_ = nullptr;
    }
    std::vector<std::string> roots;
    if (hive == RegistryHive::kUser) {
        if (std::string home = UserConfigDir(); !home.empty()) roots.push_back(home);
    } else {
        roots = SystemConfigDirs();
    }
    if (RegistryKeyFile("/", path).empty()) return kRegistryBadName;
    for (const std::string& root : roots) {
        std::string group;
        std::string name = RegistryKeyFile(root, path, &group);
        if (!g_file_test(name.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
        KeyFilePtr keys(g_key_file_new());
        if (!g_key_file_load_from_file(keys.get(), name.c_str(), G_KEY_FILE_NONE, nullptr)) continue;
        if (!g_key_file_has_group(keys.get(), group.c_str())) return kRegistryNotFound;
        file_ = keys.release();
        group_ = group;
        return kRegistryOk;
    }
    return kRegistryNotFound;
}

bool RegistryKey::HasValue(const std::string& name) const {
    return file_ != nullptr && g_key_file_has_key(file_, group_.c_str(), name.c_str(), nullptr);
}

int RegistryKey::ReadString(const std::string& name, std::string& out) const {
    if (file_ == nullptr) return kRegistryNotFound;
    gchar* value = g_key_file_get_value(file_, group_.c_str(), name.c_str(), nullptr);
    if (value == nullptr) return kRegistryNotFound;
    out = value;
    g_free(value);
    return kRegistryOk;
}

int RegistryKey::ReadDword(const std::string& name, uint32_t& out) const {
    std::string text;
    int rc = ReadString(name, text);
    if (rc != kRegistryOk) return rc;
    const char* start = text.c_str();
    gchar* end = nullptr;
    errno = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        guint64 value = g_ascii_strtoull(start + 2, &end, 16);
        if (errno != 0 || *end != '\0' || end == start + 2 || start[2] == '-' || start[2] == '+' ||
            value > 0xFFFFFFFFull)
            return kRegistryBadData;
        out = static_cast<uint32_t>(value);
        return kRegistryOk;
    }
    gint64 value = g_ascii_strtoll(start, &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || value < -2147483648LL || value > 0xFFFFFFFFLL)
        return kRegistryBadData;
    out = static_cast<uint32_t>(value);
    return kRegistryOk;
}

int WriteRegistryDword(const std::string& path, const std::string& name, uint32_t value) {
    std::string text = std::to_string(value);
    return WriteRegistryString(path, name, text);
}

namespace {

std::mutex g_schemeMutex;
VaultSchemeCheck g_schemeCheck;

}  // namespace

bool IsVaultSchemeRegistered() {
    VaultSchemeCheck check;
    {
        std::lock_guard<std::mutex> lock(g_schemeMutex);
        check = g_schemeCheck;
    }
    if (check) return check();
    return IsSchemeHandlerRegistered("vnv");
}

VaultSchemeCheck SetVaultSchemeCheck(VaultSchemeCheck check) {
    std::lock_guard<std::mutex> lock(g_schemeMutex);
    std::swap(g_schemeCheck, check);
    return check;
}

}  // namespace Platform
