// The pictures of the account dialogs, drawn at run time at their pixel sizes:
// 3209 the 423 x 3 rule under a header, 3210 the 423 x 1 rule over the footer,
// 3218 the 221 x 56 brand image, 3219 and 3220 a shield (48, 32), 3221 and
// 3222 a padlock on a blue disc (48, 32).
#pragma once

#include <wx/bitmap.h>

namespace Dlgkit {

// wxNullBitmap for an unknown id.
wxBitmap LoadDialogBitmap(int id);

}  // namespace Dlgkit
