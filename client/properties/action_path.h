// The two columns a session's action log shows for a file path. Vault paths
// come from clients of every platform: both "\" and "/" separate folders,
// whatever this system's own separator is.
#pragma once

#include <string>

namespace Varnock {

struct ActionPathParts {
    std::wstring fileName;  // name with its extension; empty when the path ends in a separator
    std::wstring folder;    // volume and folders, without a trailing separator
};

// The volume ("C:" or a "\\server\share" prefix) stays with the folder; the
// separators are kept as written.
ActionPathParts SplitActionPath(const std::wstring& path);

}  // namespace Varnock
