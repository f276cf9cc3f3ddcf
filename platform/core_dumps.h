// Keeping the program's secrets out of core dumps and away from other
// processes of the same user.
#pragma once

namespace Platform {

// Marks the process non-dumpable: no core file is written and no process of
// the same user may attach to it or read its memory. False when the system
// refuses (the program goes on).
bool MakeProcessNonDumpable();

}  // namespace Platform
