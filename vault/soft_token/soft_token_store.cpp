#include "vault/soft_token/soft_token_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
constexpr int kErrorInvalidFunction = 1;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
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

int LastFileError() {
    return FileErrorFromErrno(errno);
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

// Where an update keeps the prepared image until it is committed, or, when
// the server may have moved to it, until a later login settles which holds.
std::string PreparedPath(const std::string& path, const TokenId& id) {
    return FolderOf(path) + "." + FormatTokenId(id) + ".next";
}

void SyncFolder(const std::string& path) {
    Fd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

int ReadImage(const std::string& path, SoftTokenAssociation& record) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return LastFileError();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return LastFileError();
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxFileSize) return kErrorInvalidParameter;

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
    return record.FromFile(image.data(), done) ? kVaultOk : kErrorInvalidParameter;
}

}  // namespace

int ReadSoftTokenFile(const TokenId& id, SoftTokenAssociation& record) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    return ReadImage(path, record);
}

int ReadPreparedSoftTokenFile(const TokenId& id, SoftTokenAssociation& record) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    const int rc = ReadImage(PreparedPath(path, id), record);
    // A prepared image is for the same soft token or nothing.
    return rc == kVaultOk && record.token_id != id ? kErrorInvalidParameter : rc;
}

int PromotePreparedSoftTokenFile(const TokenId& id) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    if (::rename(PreparedPath(path, id).c_str(), path.c_str()) != 0) return LastFileError();
    SyncFolder(path);
    return kVaultOk;
}

int WriteSoftTokenFile(const SoftTokenAssociation& record) {
    SoftTokenFileUpdate update;
    const int prepared = update.Prepare(record);
    return prepared != kVaultOk ? prepared : update.Commit();
}

int DeleteSoftTokenFile(const TokenId& id) {
    const std::string path = SoftTokenFilePath(&id);
    if (path.empty()) return kErrorPathNotFound;
    ::unlink(PreparedPath(path, id).c_str());
    return ::unlink(path.c_str()) == 0 ? kVaultOk : LastFileError();
}

SoftTokenFileUpdate::~SoftTokenFileUpdate() {
    if (!temp_path_.empty() && !commit_tried_ && !keep_) ::unlink(temp_path_.c_str());
}

int SoftTokenFileUpdate::Prepare(const SoftTokenAssociation& record) {
    if (!temp_path_.empty() && !commit_tried_ && !keep_) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    commit_tried_ = false;
    keep_ = false;
    if (!record.loaded) return kErrorInvalidParameter;
    path_ = SoftTokenFilePath(&record.token_id);
    if (path_.empty()) return kErrorPathNotFound;

    std::vector<uint8_t> image = record.ToFile();
    if (image.empty()) return kErrorGenFailure;
    Platform::WipeSecretOnExit wipe(image);
    std::string temp = FolderOf(path_) + "." + FormatTokenId(record.token_id) + ".dat.XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // made 0600
    if (fd.get() < 0) return LastFileError();
    temp_path_ = temp;
    int result = ::fchmod(fd.get(), kFileMode) == 0 ? kVaultOk : LastFileError();
    if (result == kVaultOk) result = WriteAll(fd.get(), image.data(), image.size());
    if (result == kVaultOk && ::fsync(fd.get()) != 0) result = LastFileError();
    if (!fd.Close() && result == kVaultOk) result = LastFileError();
    // Under the prepared name, replacing an older one: a later login finds it.
    const std::string prepared = PreparedPath(path_, record.token_id);
    if (result == kVaultOk && ::rename(temp_path_.c_str(), prepared.c_str()) != 0) result = LastFileError();
    if (result != kVaultOk) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        return result;
    }
    temp_path_ = prepared;
    SyncFolder(prepared);
    return result;
}

int SoftTokenFileUpdate::Commit() {
    if (temp_path_.empty() || commit_tried_) return kErrorInvalidFunction;
    commit_tried_ = true;
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) return LastFileError();
    temp_path_.clear();
    // The rename itself must reach the disk before the caller relies on it.
    SyncFolder(path_);
    return kVaultOk;
}

}  // namespace Varnock
