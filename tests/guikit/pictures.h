// Pictures of windows as the X server shows them, for the picture command
// (scripts/layout-pictures DIR: a PNG of every dialog layout and notebook page).
#pragma once

#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

namespace Guikit {

// Saves `window` (shown) to a PNG file as the screen shows it, once GTK has
// drawn it; false when it could not.
bool SavePicture(wxWindow* window, const wxString& path);

// `window` (shown) as the screen shows it, once GTK has drawn it; an invalid
// image when it could not be read.
wxImage Picture(wxWindow* window);

}  // namespace Guikit
