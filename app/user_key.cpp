#include "app/user_key.h"

#include "platform/registry.h"
#include "token/text.h"

namespace App {

namespace {

// The values were read into 48 bytes of UTF-16 with its terminating null.
constexpr size_t kValueUnits = 23;

size_t Utf16Units(const std::wstring& text) {
    size_t units = 0;
    for (wchar_t c : text) units += static_cast<uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// The value's characters, or "" when it is missing, unreadable or does not fit.
std::string ReadShortValue(const Platform::RegistryKey& key, const char* name) {
    std::string value;
    if (key.ReadString(name, value) != Platform::kRegistryOk) return {};
    value = value.substr(0, value.find('\0'));
    std::wstring wide = Varnock::Utf8ToWide(value);
    if (wide == L"~" && value != "~") return {};  // not UTF-8
    if (Utf16Units(wide) > kValueUnits) return {};
    return value;
}

}  // namespace

bool SaveSchoolId(const std::string& school_id) {
    return Platform::WriteRegistryString(kUserKeyPath, "SchoolID", school_id) == Platform::kRegistryOk;
}

std::string LoadSchoolId() {
    Platform::RegistryKey key;
    if (key.Open(Platform::RegistryHive::kUser, kUserKeyPath) != Platform::kRegistryOk) return {};
    return ReadShortValue(key, "SchoolID");
}

bool TakeShowWelcome() {
    Platform::RegistryKey key;
    if (key.Open(Platform::RegistryHive::kUser, kUserKeyPath) != Platform::kRegistryOk) return true;
    if (ReadShortValue(key, "ShowWelcome").empty()) return false;
    // Emptied rather than removed: an empty request asks nothing.
    Platform::WriteRegistryString(kUserKeyPath, "ShowWelcome", "");
    return true;
}

}  // namespace App
