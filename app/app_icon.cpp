/*
 * Builds the icon bundle from the compiled-in XPM on first use and shares it afterwards.
 */
#include "app/app_icon.h"

#include <wx/icon.h>

#include "app/res/app_icon.xpm"

namespace App {

const wxIconBundle& ApplicationIcons() {
    static const wxIconBundle icons{wxIcon(app_icon_xpm)};
    return icons;
}

}  // namespace App
