/*
 * Ties a temporary folder to the life of an object; an empty path_ means none was made, and the
 * destructor then removes nothing.
 */
#include "testkit/temp_folder.h"

#include <stdlib.h>

#include <system_error>

namespace Testkit {

TempFolder::TempFolder(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in pattern itself.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

}  // namespace Testkit
