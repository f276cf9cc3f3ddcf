// The self-updater: at each start the update server is asked, in the
// background, which version is current; a newer one is downloaded beside the
// program, checked against the SHA-256 digest the server named, and put in
// the program's place for the next start. Nothing is shown; progress lines
// go to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/app_version.h"
#include "app/version_reply.h"
#include "app/worker_threads.h"

// Once per process: the check runs on a worker thread against the
// deployment's [app] update_host ("host[:port]"), for the executable that
// /proc/self/exe names.
void StartUpdateCheck();

// The download and the previous executable live beside `module_path` as
// "new-update.exe" and "old-version.exe". False, with nothing to do, when the
// path is unknown (the line "GetModuleFileName: failed" goes to `out`), has
// no folder, or is one of those two.
bool ComputeUpdatePaths(const std::string& module_path, std::string& new_update_path,
                        std::string& old_version_path, FILE* out);

// True when the file's SHA-256 equals the 64 hexadecimal digits of `digest`.
bool FileMatchesSha256(std::string_view digest, const std::string& path);

namespace App {

// The largest download taken for a new version: the program is a few tens
// of MiB; a server that sends more is refused before it fills the disk.
constexpr uint64_t kMaxUpdateDownloadBytes = 256ull << 20;
// The download's whole time and its slowest pace, in seconds and bytes a second.
constexpr long kUpdateDownloadSeconds = 3600;
constexpr long kUpdateLowSpeedBytes = 1024;

// Everything the updater takes from the process, so that tests can run it
// on a copy of an executable in a folder of their own.
struct UpdaterSetup {
    std::string module_path;
    std::string update_host;  // "host[:port]"
    int own_version = kAppVersion;
    uint64_t max_download_bytes = kMaxUpdateDownloadBytes;
    FILE* out = stdout;
    // The swap's rename; tests put a failing one in.
    int (*rename_file)(const char* from, const char* to) = &std::rename;
};

// The running executable, from /proc/self/exe; empty when it cannot be read.
std::string RunningModulePath();

// The version check and all that follows it, on the calling thread. Every
// failure ends it silently (apart from the progress lines).
void RunUpdateCheck(const UpdaterSetup& setup, CancelFlag& cancel);

// Downloads, tests and installs the offered version. True when it was
// installed; a download that failed, ran over the size limit or was refused
// is removed.
bool StartUpdateDownload(const UpdaterSetup& setup, const UpdateOffer& offer, CancelFlag& cancel);

// The digest test and the swap of a completed download; true when the new
// executable is in place. The caller removes a download that was not installed.
bool InstallDownloadedUpdate(const UpdaterSetup& setup, const std::string& digest,
                             const std::string& new_update_path, const std::string& old_version_path);

}  // namespace App
