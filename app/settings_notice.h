// What the user is told about their own settings file: damaged lines that
// were set aside (each backup once), and a school that could not be saved.
#pragma once

#include <string>

class wxWindow;

namespace App {

// Tells of every damaged settings file set aside since the last call, over
// `owner`; nothing when there is none.
void TellSetAsideSettings(wxWindow* owner);
// Stores the school with SaveSchoolId; when that fails, says so over `owner`.
void SaveSchoolIdOrTell(const std::string& school_id, wxWindow* owner);

}  // namespace App
