// Deployment settings: the values that must match tokens, servers and stored
// data (hosts, keys, constants). They are never compiled in; they live in one
// key file, tolvane/deployment.conf, looked up in $XDG_CONFIG_HOME and then in
// $XDG_CONFIG_DIRS (default /etc/xdg), and are read once per process.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/secure_memory.h"

namespace Platform {

// Results of the getters.
enum SettingResult : int {
    kSettingOk = 0,
    kSettingMissing = 2,    // no such value, or no settings file at all
    kSettingMalformed = 87  // present but not of the asked form
};

class DeploymentSettings {
public:
    DeploymentSettings() = default;
    ~DeploymentSettings();  // values may be keys: wiped
    DeploymentSettings(const DeploymentSettings&) = default;
    DeploymentSettings& operator=(const DeploymentSettings&) = default;
    DeploymentSettings(DeploymentSettings&&) = default;
    DeploymentSettings& operator=(DeploymentSettings&&) = default;

    // The process-wide settings, loaded on first use from the XDG folders.
    static const DeploymentSettings& Get();
    // Tests and tools replace the process-wide settings with their own.
    static void Replace(DeploymentSettings settings);

    // Reads one key file. 0, or 2 when the file is missing or unreadable
    // (error says why).
    static int LoadFile(const std::string& path, DeploymentSettings& out, std::string& error);
    // Finds tolvane/deployment.conf in the XDG config folders; empty if none.
    static std::string FindFile();

    bool Loaded() const { return !source_.empty(); }
    const std::string& Source() const { return source_; }

    // Each getter returns a SettingResult. A missing or malformed value is
    // reported once on standard error and in the system log, naming the key.
    int GetString(const std::string& group, const std::string& key, std::string& out) const;
    int GetInt(const std::string& group, const std::string& key, long long& out) const;
    // Hexadecimal bytes; spaces, colons and hyphens between digit pairs are skipped.
    int GetBytes(const std::string& group, const std::string& key, SecureBytes& out) const;
    // The same, requiring exactly `size` bytes.
    int GetBytes(const std::string& group, const std::string& key, size_t size, SecureBytes& out) const;

    bool Has(const std::string& group, const std::string& key) const;
    void Set(const std::string& group, const std::string& key, const std::string& value);

    // The last error text of a getter on this thread ("" after success).
    static const std::string& LastError();

private:
    int Report(int result, const std::string& group, const std::string& key, const char* what) const;

    std::map<std::string, std::map<std::string, std::string>> values_;
    std::string source_;
};

}  // namespace Platform
