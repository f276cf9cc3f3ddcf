/*
 * Clears the process's dumpable flag with prctl and returns whether the kernel agreed.
 */
#include "platform/core_dumps.h"

#include <sys/prctl.h>

namespace Platform {

bool MakeProcessNonDumpable() {
    return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace Platform
