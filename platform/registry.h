// Registry keys and values as GLib key files.
//
// A key path "A\B\C…" (backslashes) lives in the file <root>/A/B.conf (a
// one-part path "A" in <root>/A/A.conf), its values in the group "B/C…" ("A"
// for a one-part path). Roots:
// - user hive: $XDG_CONFIG_HOME (default ~/.config);
// - machine policy: each folder of $XDG_CONFIG_DIRS (default /etc/xdg) in
//   turn; the first that holds the key's file holds the key.
// The environment is read at every open (GLib caches it on first use), so a
// test moves the roots by setting those two variables.
// A missing file, group or value behaves as a missing key or value. Values are
// read raw: no key-file escapes are undone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GKeyFile GKeyFile;

namespace Platform {

enum class RegistryHive { kUser, kMachinePolicy };

// Results, in the platform's own numbering.
enum RegistryResult : int {
    kRegistryOk = 0,
    kRegistryNotFound = 2,   // no such key or value
    kRegistryAccess = 5,     // the file cannot be written
    kRegistryBadData = 13,   // present, but not of the asked form
    kRegistryBadName = 161,  // an empty path component, or a name a key file cannot hold
};

// The key file that holds `path` under the given root folder, and the group.
// Empty when the path is malformed.
std::string RegistryKeyFile(const std::string& root, const std::string& path, std::string* group = nullptr);

// A key opened for reading: a snapshot of its values taken by Open.
class RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // 0, 2 when no file holds the key (or the file has no such group), 161.
    int Open(RegistryHive hive, const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }

    bool HasValue(const std::string& name) const;
    // A 32-bit number written in decimal (-2147483648 to 4294967295, a
    // negative value taken as its two's complement) or as 0x and hex digits.
    // 0, 2 absent, 13 any other text.
    int ReadDword(const std::string& name, uint32_t& out) const;
    // The value's text as written. 0 or 2.
    int ReadString(const std::string& name, std::string& out) const;

private:
    GKeyFile* file_ = nullptr;
    std::string group_;
};

// Writes one value of a user-hive key, creating the folder (0700) and the
// file (0600, replaced atomically) as needed. 0, 5 or 161.
// A user-hive file with damaged lines (reading or writing it) is copied
// beside itself first (<file>.damaged, .damaged.1 ...) and rewritten without
// those lines; a file that cannot be read at all is never overwritten (5).
int WriteRegistryString(const std::string& path, const std::string& name, const std::string& value);
int WriteRegistryDword(const std::string& path, const std::string& name, uint32_t value);

// The backups made of damaged user-hive files since the last call, each to
// be told to the user once.
std::vector<std::string> TakeSetAsideSettings();

// The text of a key file without its damaged lines: a line the key-file
// reader refuses, and the values under a damaged group line.
std::string SetAsideDamagedLines(const std::string& text);
// Loads the user hive's key file into `keys`, mending it as above: 0, 2 when
// there is no file, 5 when it cannot be read or mended.
int LoadUserKeyFile(const std::string& file, GKeyFile* keys);

// Whether the separate token software that handles vnv:// links is installed:
// the desktop has a handler for x-scheme-handler/vnv.
bool IsVaultSchemeRegistered();

// Test seam: while set, IsVaultSchemeRegistered answers what the hook says
// and asks the desktop nothing. Returns the hook it replaces.
using VaultSchemeCheck = std::function<bool()>;
VaultSchemeCheck SetVaultSchemeCheck(VaultSchemeCheck check);

}  // namespace Platform
