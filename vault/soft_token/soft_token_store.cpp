#include "vault/soft_token/soft_token_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/secure_memory.h"
#include "vault/file_error.h"
#include "vault/no_case.h"
#include "vault/status.h"

namespace Varnock {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr char kSuffix[] = ".dat";
constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
// Far above any real image; larger files are not soft tokens.
constexpr off_t kMaxFileSize = 64 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Take() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes once; false (errno set) when close reports a failure.
    bool Close() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

// The store's failures: a folder or file that cannot be written is told as
// such (never as 5, the code of a wrong PIN), a file too large for the
// process's limit as a full disk.
int StoreError(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kErrorWriteProtect;
        case EFBIG:
            return kErrorDiskFull;
        default:
            return FileErrorFromErrno(error);
    }
}

int LastFileError() {
    return StoreError(errno);
}

std::atomic<SoftTokenStoreProbe> g_probe{nullptr};

void Probe(const char* step) {
    if (SoftTokenStoreProbe probe = g_probe.load()) probe(step);
}

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// $XDG_DATA_HOME when it is absolute, else ~/.local/share; empty when the
// user has no home folder.
std::string DataHome() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (IsAbsolute(data_home)) return data_home;
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return std::string(home) + "/.local/share";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return std::string(found->pw_dir) + "/.local/share";
    return {};
}

// Makes every missing folder of the path; failures show in the file
// operation that follows.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), kFolderMode);
    }
    ::mkdir(path.c_str(), kFolderMode);
}

// Makes the program's own folder, or tightens one that is there with looser
// modes (made by hand or by an older version): a real folder of this user only.
void MakeOwnFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), kFolderMode) == 0) return;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 07777) != kFolderMode)
        ::chmod(folder.c_str(), kFolderMode);
}

std::string FolderPath() {
    std::string base = DataHome();
    if (base.empty()) return {};
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    MakeFolders(base);
    std::string folder = base + "/Varnock/";
    MakeOwnFolder(folder);
    folder += "SoftTokens/";
    MakeOwnFolder(folder);
    return folder;
}

bool HasSuffix(const std::string& name) {
    return name.size() > kSuffixLength &&
           CompareNoCase(std::string_view(name).substr(name.size() - kSuffixLength), kSuffix) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

int WriteAll(int fd, const uint8_t* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastFileError();
        if (n == 0) return kErrorDiskFull;
        done += static_cast<size_t>(n);
    }
    return kVaultOk;
}

}  // namespace

std::string SoftTokenFilePath(const TokenId* id) {
    std::string folder = FolderPath();
    if (folder.empty() || id == nullptr) return folder;
    return folder + FormatTokenId(*id) + kSuffix;
}

std::vector<TokenId> EnumerateSoftTokenFiles(std::vector<int64_t>* times) {
    std::vector<TokenId> ids;
    if (times != nullptr) times->clear();
    const std::string folder = SoftTokenFilePath();
    if (folder.empty()) return ids;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return ids;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Temporary files of a rewrite begin with "." and never end in ".dat".
        if (name.empty() || name[0] == '.' || !HasSuffix(name)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), name.c_str(), &info, 0) != 0 || S_ISDIR(info.st_mode)) continue;
        ids.push_back(ParseTokenId(name));
        if (times != nullptr) times->push_back(static_cast<int64_t>(info.st_mtime));
    }
    return ids;
}

namespace {

constexpr char kPendingSuffix[] = ".pending";
// What an earlier version kept as its one pending image.
constexpr char kLegacyPending[] = ".next";
constexpr char kLockSuffix[] = ".lock";
constexpr char kDamagedSuffix[] = ".dat.damaged";

// Hidden names of the id: "." + id + rest.
std::string HiddenPath(const std::string& folder, const TokenId& id, const std::string& rest) {
    return folder + "." + FormatTokenId(id) + rest;
}

int SyncFolder(const std::string& path) {
    Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return LastFileError();
    Probe("fsync folder");
    return ::fsync(folder.get()) == 0 ? kVaultOk : LastFileError();
}

int ReadImage(const std::string& path, SoftTokenAssociation& record) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return LastFileError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return LastFileError();
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileSize) return kErrorFileCorrupt;

    Platform::SecureBytes image(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::read(fd.get(), image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastFileError();
        if (n == 0) break;  // shrank while being read: the image check refuses it
        done += static_cast<size_t>(n);
    }
    fd.Close();
    return record.FromFile(image.data(), done) ? kVaultOk : kErrorFileCorrupt;
}

// Writes the record's image to a new temporary file beside `path` and syncs
// it; `temp` receives its name (removed again on failure).
int WriteTemporary(const std::string& path, const SoftTokenAssociation& record, std::string& temp) {
    temp.clear();
    if (!record.loaded) return kErrorInvalidParameter;
    std::vector<uint8_t> image = record.ToFile();
    if (image.empty()) return kErrorGenFailure;
    Platform::WipeSecretOnExit wipe(image);
    std::string name = HiddenPath(FolderOf(path), record.token_id, ".dat.XXXXXX");
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));  // made 0600
    if (fd.get() < 0) return LastFileError();
    int result = ::fchmod(fd.get(), kFileMode) == 0 ? kVaultOk : LastFileError();
    if (result == kVaultOk) result = WriteAll(fd.get(), image.data(), image.size());
    if (result == kVaultOk) {
        Probe("fsync image");
        if (::fsync(fd.get()) != 0) result = LastFileError();
    }
    if (!fd.Close() && result == kVaultOk) result = LastFileError();
    if (result != kVaultOk) {
        ::unlink(name.c_str());
        return result;
    }
    temp = name;
    return kVaultOk;
}

// Renames the temporary file over `target` and syncs the folder.
int PutInPlace(const std::string& temp, const std::string& target, const char* step) {
    Probe(step);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int result = LastFileError();
        ::unlink(temp.c_str());
        return result;
    }
    return SyncFolder(target);
}

// The number of a pending image's name ("." id "." n ".pending"; the legacy
// ".next" counts as 0); -1 for any other name.
long PendingNumber(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string rest = name.substr(prefix.size());
    if (rest == kLegacyPending) return 0;
    const size_t suffix = sizeof(kPendingSuffix) - 1;
    if (rest.size() < 2 + suffix || rest[0] != '.' || rest.compare(rest.size() - suffix, suffix, kPendingSuffix) != 0)
        return -1;
    const std::string digits = rest.substr(1, rest.size() - 1 - suffix);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stol(digits);
}

// The id's pending images with their numbers, newest (highest) first.
std::vector<std::pair<long, std::string>> PendingImages(const std::string& folder, const TokenId& id) {
    std::vector<std::pair<long, std::string>> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return found;
    const std::string prefix = "." + FormatTokenId(id);
    while (const dirent* entry = ::readdir(dir.get())) {
        const long number = PendingNumber(entry->d_name, prefix);
        if (number >= 0) found.emplace_back(number, entry->d_name);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return found;
}

// A name the folder lists: not empty, no slash, not "." or "..".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

SoftTokenStoreProbe SetSoftTokenStoreProbe(SoftTokenStoreProbe probe) {
    return g_probe.exchange(probe);
}

int ReadSoftTokenFile(const TokenId& id, SoftTokenAssociation& record) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    return ReadImage(path, record);
}

int ReadSoftTokenFileOrPending(const TokenId& id, SoftTokenAssociation& record) {
    const int rc = ReadSoftTokenFile(id, record);
    if (rc == kVaultOk) return rc;
    for (const std::string& name : PendingSoftTokenFiles(id))
        if (ReadPendingSoftTokenFile(id, name, record) == kVaultOk) return kVaultOk;
    return rc;
}

int WriteSoftTokenFile(const SoftTokenAssociation& record) {
    if (!record.loaded) return kErrorInvalidParameter;
    const std::string path = SoftTokenFilePath(&record.token_id);
    if (path.empty()) return kErrorPathNotFound;
    std::string temp;
    const int written = WriteTemporary(path, record, temp);
    return written != kVaultOk ? written : PutInPlace(temp, path, "rename file");
}

int DeleteSoftTokenFile(const TokenId& id) {
    SoftTokenLock lock;
    const int locked = lock.Acquire(id);
    return locked != kVaultOk ? locked : DeleteSoftTokenFile(lock, id);
}

int DeleteSoftTokenFile(const SoftTokenLock& held, const TokenId& id) {
    if (!held.Holds(id)) return kErrorInvalidParameter;
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    const std::string folder = FolderOf(path);
    for (const auto& pending : PendingImages(folder, id)) ::unlink((folder + pending.second).c_str());
    const int result = ::unlink(path.c_str()) == 0 ? kVaultOk : LastFileError();
    // Still held: a process waiting for the lock sees it gone once it gets
    // it, and takes a new one.
    ::unlink(HiddenPath(folder, id, kLockSuffix).c_str());
    return result;
}

int WritePendingSoftTokenFile(const SoftTokenAssociation& record, std::string& name) {
    name.clear();
    if (!record.loaded) return kErrorInvalidParameter;
    const std::string path = SoftTokenFilePath(&record.token_id);
    if (path.empty()) return kErrorPathNotFound;
    const std::string folder = FolderOf(path);
    const auto existing = PendingImages(folder, record.token_id);
    const long number = existing.empty() ? 1 : existing.front().first + 1;
    const std::string target = HiddenPath(folder, record.token_id, "." + std::to_string(number) + kPendingSuffix);
    std::string temp;
    int result = WriteTemporary(path, record, temp);
    if (result == kVaultOk) result = PutInPlace(temp, target, "rename pending");
    if (result != kVaultOk) {
        ::unlink(target.c_str());
        return result;
    }
    name = target.substr(folder.size());
    return kVaultOk;
}

std::vector<std::string> PendingSoftTokenFiles(const TokenId& id) {
    std::vector<std::string> names;
    const std::string folder = SoftTokenFilePath();
    if (folder.empty()) return names;
    for (auto& pending : PendingImages(folder, id)) names.push_back(std::move(pending.second));
    return names;
}

int ReadPendingSoftTokenFile(const TokenId& id, const std::string& name, SoftTokenAssociation& record) {
    const std::string folder = SoftTokenFilePath();
    if (folder.empty()) return kErrorPathNotFound;
    if (!IsPlainName(name)) return kErrorInvalidParameter;
    const int rc = ReadImage(folder + name, record);
    // A pending image is for the same soft token or nothing.
    return rc == kVaultOk && record.token_id != id ? kErrorFileCorrupt : rc;
}

int PromotePendingSoftTokenFile(const TokenId& id, const std::string& name) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    if (!IsPlainName(name)) return kErrorInvalidParameter;
    const std::string folder = FolderOf(path);
    Probe("rename file");
    if (::rename((folder + name).c_str(), path.c_str()) != 0) return LastFileError();
    const int synced = SyncFolder(path);
    if (synced != kVaultOk) return synced;
    // Only now, with the file in place, do the states it replaces go.
    for (const auto& pending : PendingImages(folder, id)) ::unlink((folder + pending.second).c_str());
    return kVaultOk;
}

void DiscardPendingSoftTokenFile(const std::string& name) {
    const std::string folder = SoftTokenFilePath();
    if (!folder.empty() && IsPlainName(name)) ::unlink((folder + name).c_str());
}

int SetDamagedSoftTokenFileAside(const TokenId& id, std::string& kept) {
    kept.clear();
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    const std::string base = FolderOf(path) + FormatTokenId(id) + kDamagedSuffix;
    for (int n = 0; n < 100; ++n) {
        const std::string target = n == 0 ? base : base + "." + std::to_string(n);
        // Never over an earlier damaged file: link fails when the name is taken.
        if (::link(path.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) continue;
            return LastFileError();
        }
        ::unlink(path.c_str());
        SyncFolder(path);
        kept = target;
        return kVaultOk;
    }
    return kErrorAlreadyExists;
}

void RemoveStaleSoftTokenTemporaries() {
    const std::string folder = SoftTokenFilePath();
    if (folder.empty()) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // "." id ".dat." and six characters: a write that never reached its rename.
        const size_t id_length = FormatTokenId(TokenId{}).size();
        if (name.size() != 1 + id_length + 5 + 6 || name[0] != '.' || name.compare(1 + id_length, 5, ".dat.") != 0)
            continue;
        stale.push_back(name);
    }
    dir.reset();
    for (const std::string& name : stale) {
        const TokenId id = ParseTokenId(name.substr(1, FormatTokenId(TokenId{}).size()));
        SoftTokenLock lock;
        if (lock.TryAcquire(id)) ::unlink((folder + name).c_str());
    }
}

int SoftTokenLock::Acquire(const TokenId& id) {
    return Lock(id, true);
}

bool SoftTokenLock::TryAcquire(const TokenId& id) {
    return Lock(id, false) == kVaultOk;
}

void SoftTokenLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
    fd_ = -1;
    id_ = TokenId{};
}

int SoftTokenLock::Lock(const TokenId& id, bool wait) {
    Release();
    const std::string folder = SoftTokenFilePath();
    if (folder.empty()) return kErrorPathNotFound;
    const std::string path = HiddenPath(folder, id, kLockSuffix);
    while (true) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
        if (fd < 0) {
            const int made = LastFileError();
            // A folder that cannot be written may still hold the lock file.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) return made;
        }
        Fd held(fd);
        int rc;
        while ((rc = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) return errno == EWOULDBLOCK ? kErrorSharingViolation : LastFileError();
        // The lock file may have been removed (the soft token deleted) while
        // we waited: only the file that still stands under the name counts.
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev) {
            fd_ = held.Take();
            id_ = id;
            return kVaultOk;
        }
    }
}

}  // namespace Varnock
