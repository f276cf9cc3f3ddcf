// The shell's windows are given in dialog units of their 8-point font, which
// at 96 dpi are 6/4 pixel across and 13/8 down.
#pragma once

namespace App {

inline int DluX(int units) {
    return (units * 6 + (units >= 0 ? 2 : -2)) / 4;
}
inline int DluY(int units) {
    return (units * 13 + (units >= 0 ? 4 : -4)) / 8;
}

}  // namespace App
