// The soft-token files: one file per soft token, named by its identifier and
// ".dat", in $XDG_DATA_HOME/Varnock/SoftTokens/ (default ~/.local/share).
// Folders are made 0700 and files 0600. A file is never rewritten in place:
// the new image goes to a temporary file beside it, is synced and renamed
// over the old one, so a crash or a failed write leaves the old file whole.
//
// Beside the file a soft token may have pending images (hidden, same
// format): states the server may hold that the file does not, written and
// synced before the request that may move the server to them. A login tries
// them when the file is refused, and the one the server proves replaces the
// file; until then nothing that may still log in is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {

// A soft-token file that is not a soft-token image (damaged or cut short).
constexpr int kErrorFileCorrupt = 1392;
// The soft-token folder or file cannot be written (read-only, immutable, not ours).
constexpr int kErrorWriteProtect = 19;

// One soft token found on disk.
struct SoftTokenListEntry {
    TokenId token_id;  // from the file's name
    std::string account;
    std::string host;
    int32_t port = 0;
    int64_t file_time = 0;  // last write, seconds since 1970
    uint32_t login_counter = 0;
};

// A damaged soft-token file that was moved aside.
struct DamagedSoftToken {
    TokenId token_id;
    std::string kept;  // where the file is now
};

// The file of the id, or with no id the folder itself ending in "/". The
// folders are made when missing. Empty when the user has no data folder
// (then every file operation fails with ERROR_PATH_NOT_FOUND, 3).
std::string SoftTokenFilePath(const TokenId* id = nullptr);

// One id per "*.dat" file of the folder, in the order the system lists them;
// with times, the last-write time of each (seconds since 1970, same order).
std::vector<TokenId> EnumerateSoftTokenFiles(std::vector<int64_t>* times = nullptr);

// 0; ERROR_FILE_NOT_FOUND (2) without a file; kErrorFileCorrupt when the
// file is not a soft-token image; else a file-system code.
int ReadSoftTokenFile(const TokenId& id, SoftTokenAssociation& record);
// The file, or when it is missing or damaged the newest readable pending
// image: enough to know the soft token's server. The file's code when neither reads.
int ReadSoftTokenFileOrPending(const TokenId& id, SoftTokenAssociation& record);
// Replaces the file durably. 0 or a file-system code (never 5: an unwritable
// folder is kErrorWriteProtect, a full disk 112).
int WriteSoftTokenFile(const SoftTokenAssociation& record);
class SoftTokenLock;
// The file, every pending image and the lock file, under the soft token's
// lock (waited for) like every other write: a holder finishes first, and
// whoever takes the lock next finds nothing left. 0 or a file-system code
// (2 when there is no file).
int DeleteSoftTokenFile(const TokenId& id);
// The same for a caller that holds the soft token's lock already
// (ERROR_INVALID_PARAMETER when `held` is not that lock).
int DeleteSoftTokenFile(const SoftTokenLock& held, const TokenId& id);

// Writes and syncs a pending image of the record; `name` receives its name.
int WritePendingSoftTokenFile(const SoftTokenAssociation& record, std::string& name);
// The pending images of the id, newest first.
std::vector<std::string> PendingSoftTokenFiles(const TokenId& id);
// As ReadSoftTokenFile; an image of another id is refused as damaged.
int ReadPendingSoftTokenFile(const TokenId& id, const std::string& name, SoftTokenAssociation& record);
// The pending image becomes the soft token's file (renamed and synced), and
// every other pending image of the id goes.
int PromotePendingSoftTokenFile(const TokenId& id, const std::string& name);
void DiscardPendingSoftTokenFile(const std::string& name);

// Moves a damaged file out of the listing to "<id>.dat.damaged" (or with a
// number after it), for the user to keep or remove; `kept` receives its path.
int SetDamagedSoftTokenFileAside(const TokenId& id, std::string& kept);
// Temporary files of writes that a killed process left; a soft token another
// process is working on is left alone.
void RemoveStaleSoftTokenTemporaries();

// Holds the soft token's lock (flock on a hidden lock file beside its file)
// for as long as it lives: one process at a time prepares, proves and
// promotes a soft token's images.
class SoftTokenLock {
public:
    SoftTokenLock() = default;
    ~SoftTokenLock() { Release(); }
    SoftTokenLock(const SoftTokenLock&) = delete;
    SoftTokenLock& operator=(const SoftTokenLock&) = delete;

    // Waits for the lock. 0 or a file-system code.
    int Acquire(const TokenId& id);
    // Without waiting: false when another holds it.
    bool TryAcquire(const TokenId& id);
    void Release();
    bool Holds(const TokenId& id) const { return fd_ >= 0 && id_ == id; }

private:
    int Lock(const TokenId& id, bool wait);
    int fd_ = -1;
    TokenId id_;
};

// Test seam: called before each fsync and rename of the store with the step's
// name ("fsync file", "rename pending", "fsync folder", "rename file" ...).
using SoftTokenStoreProbe = void (*)(const char* step);
SoftTokenStoreProbe SetSoftTokenStoreProbe(SoftTokenStoreProbe probe);

}  // namespace Varnock
