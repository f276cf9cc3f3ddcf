// File-system failures as the system's Windows-style error values; errno
// never leaves the vault client.
#pragma once

namespace Varnock {

constexpr int kErrorPathNotFound = 3;
constexpr int kErrorSharingViolation = 32;  // another open of the same file is in progress
constexpr int kErrorDiskFull = 112;

// ENOENT -> 2, ENOTDIR -> 3, EACCES/EPERM/EROFS -> 5, EWOULDBLOCK -> 32,
// ENOSPC/EDQUOT -> 112 ...; 31 for one without an equivalent.
int FileErrorFromErrno(int error);

}  // namespace Varnock
