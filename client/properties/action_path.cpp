#include "client/properties/action_path.h"

#include <cwctype>

namespace Varnock {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

size_t NextSeparator(const std::wstring& path, size_t from) {
    for (size_t at = from; at < path.size(); ++at) {
        if (IsSeparator(path[at])) return at;
    }
    return std::wstring::npos;
}

// Length of the volume at the path's start: "X:", or "\\server\share" when
// a folder or file follows the share ("\\server" alone otherwise); 0 for none.
size_t VolumeLength(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':' && std::iswalpha(static_cast<wint_t>(path[0]))) return 2;
    if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1]) || IsSeparator(path[2])) return 0;
    const size_t afterServer = NextSeparator(path, 2);
    if (afterServer == std::wstring::npos) return path.size();
    const size_t afterShare = NextSeparator(path, afterServer + 1);
    return afterShare == std::wstring::npos ? afterServer : afterShare;
}

}  // namespace

ActionPathParts SplitActionPath(const std::wstring& path) {
    const size_t volume = VolumeLength(path);
    const bool server = volume > 2;
    size_t last = std::wstring::npos;
    for (size_t at = path.size(); at > volume; --at) {
        if (IsSeparator(path[at - 1])) {
            last = at - 1;
            break;
        }
    }
    ActionPathParts parts;
    if (last == std::wstring::npos) {
        parts.folder = path.substr(0, volume);
        parts.fileName = path.substr(volume);
        return parts;
    }
    parts.fileName = path.substr(last + 1);
    std::wstring folders = path.substr(volume, last + 1 - volume);
    while (!folders.empty() && IsSeparator(folders.back())) folders.pop_back();
    // A file at the root of a drive (or of no volume) shows the root's
    // separator; at the root of a server share, the share alone.
    if (folders.empty() && !server) folders = path[volume];
    parts.folder = path.substr(0, volume) + folders;
    return parts;
}

}  // namespace Varnock
