/*
 * Redirects the configuration search path of the whole process to a temporary folder, and on
 * destruction restores the earlier value or unsets the variable.
 */
#include "tests/account/policy_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

PolicyFolder::PolicyFolder() {
    fs::create_directories(root_ / "QuillonIdentity");
    // The value is copied because setenv may invalidate the pointer; the flag tells an empty value
    // from an unset one.
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
        hadDirs_ = true;
        savedDirs_ = dirs;
    }
    ::setenv("XDG_CONFIG_DIRS", root_.c_str(), 1);
}

PolicyFolder::~PolicyFolder() {
    if (hadDirs_)
        ::setenv("XDG_CONFIG_DIRS", savedDirs_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_DIRS");
}

void PolicyFolder::Write(const std::string& values) {
    std::ofstream(root_ / "QuillonIdentity" / "Minidriver.conf") << "[Minidriver]\n" << values;
}

void PolicyFolder::Remove() {
    std::error_code ignored;
    // Removing a policy that is not there is no error.
    fs::remove(root_ / "QuillonIdentity" / "Minidriver.conf", ignored);
}
