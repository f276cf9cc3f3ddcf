/*
 * Keeps registry-style keys and values in GLib key files below the configuration folders.
 * RegistryKeyFile maps a backslash path to a file and a group in it; RegistryKey::Open searches
 * the hive's folders and holds the parsed file for the read methods, while the write functions
 * load the user's file, change one value and replace the file. Both routes read user files through
 * LoadUserKeyFile, which repairs damaged ones after backing them up. The backups' names collect in
 * a shared list until TakeSetAsideSettings fetches them.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/shell_open.h"
#include "platform/xdg_dirs.h"

namespace Platform {
namespace {

// An empty path gives one empty part, and a doubled backslash in the middle leaves an empty part;
// IsValidComponent later refuses both.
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

// Components become folder, file and group names: a slash or ".." would lead to another place on
// disk, and brackets or control characters would break the "[group]" line.
bool IsValidComponent(const std::string& part) {
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
        if (c == '/' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// An equals sign would end the name early in its "name=value" line, so it is refused here,
// although a path component may contain one.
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

bool WriteKeyFile(GKeyFile* keys, const std::string& file) {
    gsize length = 0;
    gchar* data = g_key_file_to_data(keys, &length, nullptr);
    // The consistent mode replaces the file as a whole, so an interrupted write does not leave a
    // half-written settings file. Mode 0600 keeps it to its owner.
    bool written = g_file_set_contents_full(file.c_str(), data, static_cast<gssize>(length),
                                            G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
    g_free(data);
    return written;
}

std::mutex g_noticeMutex;
std::vector<std::string> g_setAside;  // backups not yet told

// Whether the file holds exactly these bytes.
bool SameContents(const std::string& file, const gchar* data, gsize length) {
    gchar* held = nullptr;
    gsize heldLength = 0;
    if (!g_file_get_contents(file.c_str(), &held, &heldLength, nullptr)) return false;
    const bool same = heldLength == length && std::equal(data, data + length, held);
    g_free(held);
    return same;
}

// A new file's directory entry is durable only once its folder is synced as well; syncing the file
// alone does not cover the name.
bool SyncFolderOf(const std::string& file) {
    const int fd = g_open(file.substr(0, file.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// Keeps the damaged file's bytes beside it under a name of its own
// (<file>.damaged, or .damaged.N when that is taken), durably, before the
// file itself is rewritten. The backup's name ("" when none could be made);
// `made` is false when an earlier backup already held these bytes.
std::string KeepBackup(const std::string& file, const gchar* data, gsize length, bool& made) {
    made = false;
    for (int n = 0; n < 100; ++n) {
        std::string backup = file + ".damaged" + (n == 0 ? std::string() : "." + std::to_string(n));
        // O_EXCL makes creation fail on a name in use, so an earlier backup is never overwritten.
        // The names tried are .damaged, then .damaged.1 up to .damaged.99.
        int fd = g_open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return {};
            if (SameContents(backup, data, length)) return backup;
            continue;
        }
        bool ok = true;
        for (gsize done = 0; ok && done < length;) {
            ssize_t wrote = write(fd, data + done, length - done);
            if (wrote < 0 && errno == EINTR) continue;
            ok = wrote > 0;
            if (ok) done += static_cast<gsize>(wrote);
        }
        // The call stands before "&& ok" so that it runs even after a failed write; in the next
        // line this also makes sure that the descriptor is closed.
        ok = fsync(fd) == 0 && ok;
        ok = close(fd) == 0 && ok;
        if (ok && SyncFolderOf(backup)) {
            made = true;
            return backup;
        }
        // An incomplete backup is removed, so that its name is free for the next attempt.
        g_unlink(backup.c_str());
        return {};
    }
    return {};
}

}  // namespace

// Rebuilds the text line by line, keeping a line only if everything kept so far still parses with
// it added. From "[a]", "x=1", "junk", "[b", "z=3" it keeps "[a]" and "x=1": "junk" and "[b" do
// not parse, and "z=3" goes because its group line was lost. The next good group line ends the
// skipping.
std::string SetAsideDamagedLines(const std::string& text) {
    std::string kept;
    bool inDamagedGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const bool header = !line.empty() && line[0] == '[';
        std::string candidate = kept + line + "\n";
        KeyFilePtr probe(g_key_file_new());
        bool good = g_key_file_load_from_data(probe.get(), candidate.data(), candidate.size(),
                                              G_KEY_FILE_KEEP_COMMENTS, nullptr);
        // The values under a damaged group line belong to no group we know:
        // kept with the group before, they would change meaning.
        if (header) inDamagedGroup = !good;
        if (good && !inDamagedGroup) kept = std::move(candidate);
    }
    return kept;
}

// Returns kRegistryOk also after a repair. kRegistryNotFound means there is no file yet, which a
// writer treats as an empty start; on kRegistryAccess the caller must not write, or settings that
// could not be read would be lost.
int LoadUserKeyFile(const std::string& file, GKeyFile* keys) {
    GError* error = nullptr;
    if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) return kRegistryOk;
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    // The error's domain tells a parse failure, which can be repaired, from a failure to read the
    // file at all.
    const bool damaged = error->domain == G_KEY_FILE_ERROR;
    g_error_free(error);
    if (missing) return kRegistryNotFound;
    if (!damaged) return kRegistryAccess;  // never overwrite a file we could not read
    // A damaged line costs that line only: the file is kept as it was beside
    // it, and the rest is written back.
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &data, &length, nullptr)) return kRegistryAccess;
    const std::string text(data, length);
    bool made = false;
    const std::string backup = KeepBackup(file, data, length, made);
    g_free(data);
    if (backup.empty()) return kRegistryAccess;
    // If an earlier repair made the backup but could not write the file back, the same bytes turn
    // up again; they are not announced twice.
    if (made) {
        std::lock_guard<std::mutex> lock(g_noticeMutex);
        g_setAside.push_back(backup);
    }
    const std::string kept = SetAsideDamagedLines(text);
    if (!g_key_file_load_from_data(keys, kept.data(), kept.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr) ||
        !WriteKeyFile(keys, file))
        return kRegistryAccess;
    return kRegistryOk;
}

// Empties the list while handing it over, so each backup is reported to one caller.
std::vector<std::string> TakeSetAsideSettings() {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    return std::exchange(g_setAside, {});
}

int WriteRegistryString(const std::string& path, const std::string& name, const std::string& value) {
    // A key file holds one line per value.
    if (value.find_first_of("\r\n") != std::string::npos) return kRegistryBadName;
    std::string root = UserConfigDir();
    std::string group;
    std::string file = RegistryKeyFile(root, path, &group);
    // An empty root would turn the file name into one directly below "/", so it is refused
    // together with bad paths and names.
    if (root.empty() || file.empty() || !IsValidName(name)) return kRegistryBadName;
    std::string folder = file.substr(0, file.rfind('/'));
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return kRegistryAccess;
    KeyFilePtr keys(g_key_file_new());
    // kRegistryNotFound passes on purpose: the value then goes into a new file. Otherwise the
    // loaded groups, values and comments are written back along with the change.
    if (int rc = LoadUserKeyFile(file, keys.get()); rc == kRegistryAccess) return rc;
    // Stores the raw text without key file escaping, matching the raw read in ReadString.
    g_key_file_set_value(keys.get(), group.c_str(), name.c_str(), value.c_str());
    return WriteKeyFile(keys.get(), file) ? kRegistryOk : kRegistryAccess;
}

// With root "/r", the path "A\B\C" gives "/r/A/B.conf" and group "B/C"; "A" alone gives
// "/r/A/A.conf" and group "A". A bad component gives an empty string and leaves `group` untouched.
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

// May be called again on the same object: the earlier file is released first, so after a failed
// Open the reads find nothing.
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
    // The root is a placeholder here; the call only checks the path, so that a malformed one is
    // told apart from a missing key.
    if (RegistryKeyFile("/", path).empty()) return kRegistryBadName;
    for (const std::string& root : roots) {
        std::string group;
        std::string name = RegistryKeyFile(root, path, &group);
        if (!g_file_test(name.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
        KeyFilePtr keys(g_key_file_new());
        // The user's own file is mended where a line is damaged; the
        // machine's is only read.
        const bool loaded = hive == RegistryHive::kUser ? LoadUserKeyFile(name, keys.get()) == kRegistryOk
                                                        : g_key_file_load_from_file(keys.get(), name.c_str(),
                                                                                    G_KEY_FILE_NONE, nullptr);
        if (!loaded) continue;
        // The first file that loads decides: if it lacks the group, later folders are not
        // searched, and files are not merged.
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

// Reads from the copy parsed at Open, so later writes to the file do not show until the key is
// opened again. `out` changes only on success.
int RegistryKey::ReadString(const std::string& name, std::string& out) const {
    if (file_ == nullptr) return kRegistryNotFound;
    gchar* value = g_key_file_get_value(file_, group_.c_str(), name.c_str(), nullptr);
    if (value == nullptr) return kRegistryNotFound;
    out = value;
    g_free(value);
    return kRegistryOk;
}

// Accepts decimal from -2147483648 to 4294967295 and hex after "0x"; "0x10" gives 16 and "-1"
// gives 0xFFFFFFFF. Text left over after the number makes it bad data.
int RegistryKey::ReadDword(const std::string& name, uint32_t& out) const {
    std::string text;
    int rc = ReadString(name, text);
    if (rc != kRegistryOk) return rc;
    const char* start = text.c_str();
    gchar* end = nullptr;
    // The parsers set errno on overflow but do not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        guint64 value = g_ascii_strtoull(start + 2, &end, 16);
        // g_ascii_strtoull takes a sign of its own, so "0x-1" has to be refused explicitly.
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
    // Called on a copy outside the lock, so the check may itself call SetVaultSchemeCheck.
    if (check) return check();
    return IsSchemeHandlerRegistered("vnv");
}

// Returns the check it replaces, so a caller can put it back; an empty one restores the system
// lookup.
VaultSchemeCheck SetVaultSchemeCheck(VaultSchemeCheck check) {
    std::lock_guard<std::mutex> lock(g_schemeMutex);
    std::swap(g_schemeCheck, check);
    return check;
}

}  // namespace Platform
