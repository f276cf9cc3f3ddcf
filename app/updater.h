// The self-updater: at each start the update server is asked, in the
// background, which version is current; a newer one is downloaded beside the
// program, checked against the SHA-256 digest the server named, and put in
// the program's place for the next start. Nothing is shown; progress lines
// go to standard output.
#pragma once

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

// Everything the updater takes from the process, so that tests can run it
// on a copy of an executable in a folder of their own.
struct UpdaterSetup {
    std::string module_path;
    std::string update_host;  // "host[:port]"
    int own_version = kAppVersion;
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
// installed.
bool StartUpdateDownload(const UpdaterSetup& setup, const UpdateOffer& offer, CancelFlag& cancel);

// The digest test and the swap of a completed download; true when the new
// executable is in place.
bool InstallDownloadedUpdate(const UpdaterSetup& setup, const std::string& digest,
                             const std::string& new_update_path, const std::string& old_version_path);

}  // namespace App
