/*
 * Carries one update from question to swap on a single worker thread. The server's reply is cut to
 * a fixed size, parsed into an UpdateOffer and handed to StartUpdateDownload, which writes the
 * file and passes it to InstallDownloadedUpdate for the digest test and the rename. An early
 * return leaves the clean-up to the destructors of Fd and DownloadFile. A lock on the present
 * executable is held from before the download file is opened until after the swap. The same
 * CancelFlag reaches both transfers and is read again after each.
 */
#include "app/updater.h"

#include <fcntl.h>
#include <limits.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "app/app_settings.h"
#include "app/curl_transfer.h"
#include "app/https_target.h"
#include "platform/output_escape.h"

namespace {

constexpr char kUserAgent[] = "Varnock Client/1.0";
constexpr char kVersionPath[] = "/support/AppVersion/WindowsAppVersion.php";
constexpr char kNewUpdateName[] = "new-update.exe";
constexpr char kOldVersionName[] = "old-version.exe";
constexpr size_t kVersionReplyLimit = 2048;
constexpr size_t kDigestReadSize = 1024;

// Workers of the updater are tagged with this.
const char kUpdaterTag = 0;

// Flushed at once because the progress dots carry no line feed and would otherwise sit in the
// stream's buffer.
void WriteLine(FILE* out, const char* text) {
    std::fputs(text, out);
    std::fflush(out);
}

// Owns one descriptor; a negative one stands for a failed open and is left alone. Copying is off
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reported an error.
    bool Close() {
        int fd = fd_;
        // Cleared before the close, so the destructor cannot close the number again after another
        // thread has been given it.
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// A write may take fewer bytes than asked, so the loop goes on from where it stopped. A return of
// 0 counts as failure, or the loop could spin without progress.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Removes the download unless it was installed: a failed or refused one
// never stays on disk.
class DownloadFile {
public:
    explicit DownloadFile(std::string path) : path_(std::move(path)) {}
    ~DownloadFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    void Keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Makes a rename in the file's folder last through a power cut. Best effort: a folder that cannot
// be opened is skipped, since the swap has already happened.
void SyncFolderOf(const std::string& path) {
    Fd folder(::open(path.substr(0, path.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace

bool ComputeUpdatePaths(const std::string& module_path, std::string& new_update_path,
                        std::string& old_version_path, FILE* out) {
    if (module_path.empty() || module_path.size() >= PATH_MAX) {
        WriteLine(out, "GetModuleFileName: failed\n");
        return false;
    }
    size_t slash = module_path.rfind('/');
    if (slash == std::string::npos) return false;
    // The slash is kept: "/opt/t/app" gives "/opt/t/" and so "/opt/t/new-update.exe".
    std::string folder = module_path.substr(0, slash + 1);
    new_update_path = folder + kNewUpdateName;
    old_version_path = folder + kOldVersionName;
    // A program bearing one of the two names would itself be the target of the download's
    // truncation or of the backup's removal.
    return module_path != new_update_path && module_path != old_version_path;
}

bool FileMatchesSha256(std::string_view digest, const std::string& path) {
    uint8_t expected[32];
    // Only a count of 32 passes: too many digits give 33, an empty text or a wrong character gives
    // 0.
    if (HexToBytes(expected, sizeof(expected), digest) != sizeof(expected)) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file) return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) return false;
    uint8_t block[kDigestReadSize];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof(block), file.get())) > 0)
        if (EVP_DigestUpdate(hash.get(), block, n) != 1) return false;
    // fread returns 0 at the end and on an error alike; a file read in part must not be judged by
    // the digest of that part.
    if (std::ferror(file.get()) || !std::feof(file.get())) return false;
    uint8_t actual[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(hash.get(), actual, &size) != 1 || size != sizeof(expected)) return false;
    return CRYPTO_memcmp(actual, expected, sizeof(expected)) == 0;
}

void StartUpdateCheck() {
    static std::atomic<bool> started{false};
    // exchange returns the former value, so of several callers at once just one sees false and
    // goes on.
    if (started.exchange(true)) return;
    App::StartWorker(&kUpdaterTag, [](App::CancelFlag& cancel) {
        App::UpdaterSetup setup;
        setup.module_path = App::RunningModulePath();
        setup.update_host = App::UpdateHost();  // a missing one is reported by the settings
        if (setup.update_host.empty()) return;
        App::RunUpdateCheck(setup, cancel);
    });
}

namespace App {

std::string RunningModulePath() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path));
    // readlink cuts a long path without notice and adds no terminating null. A result that fills
    // the buffer may be cut, so it counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return "";
    return std::string(path, static_cast<size_t>(n));
}

void RunUpdateCheck(const UpdaterSetup& setup, CancelFlag& cancel) {
    TransferRequest request;
    if (!MakeHttpsTarget(setup.update_host, kVersionPath, request.target)) return;
    request.user_agent = kUserAgent;
    std::string reply;
    TransferEvents events;
    events.data = [&](const char* data, size_t size) {
        // Takes no more than the room left, so the subtraction cannot wrap. With 2000 bytes held
        // and 100 arriving, 48 are added and the false below stops the transfer.
        reply.append(data, std::min(size, kVersionReplyLimit - reply.size()));
        return reply.size() < kVersionReplyLimit;
    };
    CURLcode result = RunTransfer(request, events, cancel);
    bool full = reply.size() == kVersionReplyLimit;
    // A reply that reached the limit was stopped by the callback, which curl reports as a write
    // error; its first 2048 bytes are still used. A write error with less than that is a real
    // failure.
    if (cancel.IsSet() || (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && full))) return;

    UpdateOffer offer;
    if (!ChooseUpdate(ParseVersionReply(reply), setup.own_version, offer)) return;
    // The version text is the server's: its control bytes are escaped.
    std::fprintf(setup.out, "Downloading newer app version %s (we have version %d)\n",
                 Platform::EscapeControlBytes(offer.version).c_str(), setup.own_version);
    std::fflush(setup.out);
    StartUpdateDownload(setup, offer, cancel);
}

bool StartUpdateDownload(const UpdaterSetup& setup, const UpdateOffer& offer, CancelFlag& cancel) {
    std::string new_update_path;
    std::string old_version_path;
    if (!ComputeUpdatePaths(setup.module_path, new_update_path, old_version_path, setup.out)) return false;
    TransferRequest request;
    if (!MakeHttpsTarget(offer.host, offer.path, request.target)) return false;
    request.user_agent = kUserAgent;

    // One instance at a time downloads and swaps; another one skips.
    Fd module(::open(setup.module_path.c_str(), O_RDONLY | O_CLOEXEC));
    // Taken without waiting, and before the download file is opened, as that would truncate what
    // another instance is writing. The lock goes when `module` closes at return.
    if (module.get() < 0 || ::flock(module.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // The file on disk can be newer than the running code: another instance may have swapped it in
    // since this one started. Tested under the lock, so that a swap just finished is seen.
    if (FileMatchesSha256(offer.hash, setup.module_path)) return false;

    // Not executable until it has passed the digest test.
    Fd file(::open(new_update_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) return false;
    // Set up after the open succeeded, so a refused open removes nothing.
    DownloadFile download(new_update_path);
    // The mode given to open applies to a file it creates; a leftover one keeps its old mode until
    // this call.
    if (::fchmod(file.get(), 0600) != 0) return false;
    request.total_seconds = kUpdateDownloadSeconds;
    request.low_speed_bytes = kUpdateLowSpeedBytes;
    uint64_t received = 0;
    TransferEvents events;
    events.data = [&](const char* data, size_t size) {
        // Counted before writing, so the block that crosses the limit is not written; a download
        // of exactly the limit passes.
        received += size;
        return received <= setup.max_download_bytes && WriteAll(file.get(), data, size);
    };
    events.idle = [&] { WriteLine(setup.out, "."); };
    if (RunTransfer(request, events, cancel) != CURLE_OK) return false;
    WriteLine(setup.out, "Download complete\n");
    // The contents must be on disk before the rename makes them the program, and a close can still
    // report a late write error.
    if (::fsync(file.get()) != 0 || !file.Close()) return false;
    if (cancel.IsSet()) return false;  // abandoned before the swap, never during it
    if (!InstallDownloadedUpdate(setup, offer.hash, new_update_path, old_version_path)) return false;
    download.Keep();  // renamed into the program's place
    return true;
}

bool InstallDownloadedUpdate(const UpdaterSetup& setup, const std::string& digest,
                             const std::string& new_update_path, const std::string& old_version_path) {
    if (!FileMatchesSha256(digest, new_update_path)) {
        WriteLine(setup.out, "New download failed hash test\n");
        return false;
    }
    // The module stays in place until the download replaces it in one step:
    // no moment without a program, whichever step fails.
    struct stat module {};
    // The new file takes over the present program's permissions; the mask drops the file type, so
    // 0100755 becomes 0755.
    if (::stat(setup.module_path.c_str(), &module) != 0) return false;
    // link refuses a name that exists, so the previous backup goes first; having none is normal on
    // a first update.
    if (::unlink(old_version_path.c_str()) != 0 && errno != ENOENT) return false;
    // A second name for the same file: once the rename takes the first name away, the old program
    // lives on under this one.
    if (::link(setup.module_path.c_str(), old_version_path.c_str()) != 0) return false;
    // Before the rename, so that the program's path does not name a file that cannot be run.
    if (::chmod(new_update_path.c_str(), module.st_mode & 07777) != 0) return false;
    if (setup.rename_file(new_update_path.c_str(), setup.module_path.c_str()) != 0) return false;
    SyncFolderOf(setup.module_path);
    WriteLine(setup.out, "Automatic update completed successfully\n");
    return true;
}

}  // namespace App
