// The application's icon, built into the program.
#pragma once

#include <wx/iconbndl.h>

namespace App {

const wxIconBundle& ApplicationIcons();

}  // namespace App
