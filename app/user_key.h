// The program's two values in the user's settings (the user key
// SOFTWARE\Tolvane\): the school of the last student who signed in, and a
// request, set from outside, to ask the welcome question once.
#pragma once

#include <string>

namespace App {

inline constexpr char kUserKeyPath[] = "SOFTWARE\\Tolvane";

// Writes "SchoolID"; false when it cannot be written (the caller tells the user).
bool SaveSchoolId(const std::string& school_id);
// "SchoolID", or "" when it is missing, unreadable or longer than 23
// characters.
std::string LoadSchoolId();
// True when the user key does not exist yet (a first start) or "ShowWelcome"
// holds a value, which is then deleted.
bool TakeShowWelcome();

}  // namespace App
