/*
 * Works out the configuration folders from the environment at each call, accepting absolute paths
 * only.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>

namespace Platform {

// Empty when neither variable holds an absolute path; callers must check before appending to it.
std::string UserConfigDir() {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home != nullptr && home[0] == '/') return home;
    const char* h = std::getenv("HOME");
    if (h != nullptr && h[0] == '/') return std::string(h) + "/.config";
    return {};
}

std::vector<std::string> SystemConfigDirs() {
    std::vector<std::string> dirs;
    const char* system = std::getenv("XDG_CONFIG_DIRS");
    std::string list = (system != nullptr && system[0] != '\0') ? system : "/etc/xdg";
    size_t start = 0;
    // "/a::b:/c" yields "/a" and "/c". At the last entry end is list.size(), so start passes it
    // and the loop stops.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);  // relative entries are ignored
        start = end + 1;
    }
    return dirs;
}

}  // namespace Platform
