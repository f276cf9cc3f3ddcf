/*
 * Translates errno values into the client's Windows-style codes by looking them up in a fixed
 * table.
 */
#include "vault/file_error.h"

#include <cerrno>

#include "vault/status.h"

namespace Varnock {

int FileErrorFromErrno(int error) {
    struct Row {
        int error;
        int code;
    };
    static constexpr Row kRows[] = {
        {ENOENT, kErrorFileNotFound},
        {ENOTDIR, kErrorPathNotFound},
        {EACCES, kErrorAccessDenied},
        {EPERM, kErrorAccessDenied},
        {EROFS, kErrorAccessDenied},
        {EISDIR, kErrorAccessDenied},
        {EWOULDBLOCK, kErrorSharingViolation},
        {ENOSPC, kErrorDiskFull},
        {EDQUOT, kErrorDiskFull},
        {EMFILE, 4},  // ERROR_TOO_MANY_OPEN_FILES
        {ENFILE, 4},
        {ENAMETOOLONG, 206},  // ERROR_FILENAME_EXCED_RANGE
        {EEXIST, 80},         // ERROR_FILE_EXISTS
        {EIO, 1117},          // ERROR_IO_DEVICE
    };
    // The first match wins, so an errno listed twice would take its upper row.
    for (const Row& row : kRows) {
        if (row.error == error) return row.code;
    }
    // An errno of 0 ends here too, so call this only after a failure.
    return kErrorGenFailure;
}

}  // namespace Varnock
