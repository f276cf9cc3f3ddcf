// The soft-token files: one file per soft token, named by its identifier and
// ".dat", in $XDG_DATA_HOME/Varnock/SoftTokens/ (default ~/.local/share).
// Folders are made 0700 and files 0600. A file is never rewritten in place:
// the new image goes to a temporary file beside it, is synced and renamed
// over the old one, so a crash or a failed write leaves the old file whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "token/token_id.h"
#include "vault/soft_token/soft_token_association.h"

namespace Varnock {

// One soft token found on disk.
struct SoftTokenListEntry {
    TokenId token_id;  // from the file's name
    std::string account;
    std::string host;
    int32_t port = 0;
    int64_t file_time = 0;  // last write, seconds since 1970
    uint32_t login_counter = 0;
};

// The file of the id, or with no id the folder itself ending in "/". The
// folders are made when missing. Empty when the user has no data folder
// (then every file operation fails with ERROR_PATH_NOT_FOUND, 3).
std::string SoftTokenFilePath(const TokenId* id = nullptr);

// One id per "*.dat" file of the folder, in the order the system lists them;
// with times, the last-write time of each (seconds since 1970, same order).
std::vector<TokenId> EnumerateSoftTokenFiles(std::vector<int64_t>* times = nullptr);

// 0; ERROR_FILE_NOT_FOUND (2) without a file; ERROR_INVALID_PARAMETER (87)
// when the file is not a soft-token image; else a file-system code.
int ReadSoftTokenFile(const TokenId& id, SoftTokenAssociation& record);
// Prepares and commits in one go (see SoftTokenFileUpdate).
int WriteSoftTokenFile(const SoftTokenAssociation& record);
// 0 or a file-system code (2 when there is no file). A prepared image goes too.
int DeleteSoftTokenFile(const TokenId& id);

// The image an update prepared and kept (SoftTokenFileUpdate::Keep): read as
// ReadSoftTokenFile; promoted, it replaces the soft token's file.
int ReadPreparedSoftTokenFile(const TokenId& id, SoftTokenAssociation& record);
int PromotePreparedSoftTokenFile(const TokenId& id);

// A rewrite in two steps, for the logins whose server moves to the next
// secret before the client can save it: Prepare writes and syncs the new
// image beside the file while the server still accepts the old secret;
// Commit only renames it into place. An update that was prepared but never
// committed removes its temporary file; one whose commit failed keeps it, as
// it may hold the only copy of the new secret.
class SoftTokenFileUpdate {
public:
    SoftTokenFileUpdate() = default;
    ~SoftTokenFileUpdate();
    SoftTokenFileUpdate(const SoftTokenFileUpdate&) = delete;
    SoftTokenFileUpdate& operator=(const SoftTokenFileUpdate&) = delete;

    // 0 or a file-system code; 87 for a record that is not loaded.
    int Prepare(const SoftTokenAssociation& record);
    // 0 or a file-system code; ERROR_INVALID_FUNCTION (1) without Prepare.
    int Commit();
    // The proof went out and no answer settled whether the server moved to
    // the prepared secret: the prepared image stays for the next login.
    void Keep() { keep_ = true; }

private:
    std::string path_;
    std::string temp_path_;  // the prepared image; empty when nothing is prepared
    bool commit_tried_ = false;
    bool keep_ = false;
};

}  // namespace Varnock
