// The program's version number: the user agent, the About box and the
// updater's comparison. It comes from the project's version in CMake.
#pragma once

namespace App {

inline constexpr int kAppVersion = TOLVANE_VERSION_MAJOR;

}  // namespace App
