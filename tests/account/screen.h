// Account dialogs on screen in GUI tests: running one, and pictures of it.
// Header-only, so that the folder's unit tests, which share its helpers, need
// no toolkit.
#pragma once

#include <wx/window.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "dialogs/dlgkit/dialog.h"
#include "account/panels.h"
#include "tests/guikit/guikit.h"
#include "tests/guikit/pictures.h"

namespace AccountScreen {

// Runs `dialog` over `owner`; `whileShown` runs from its modal loop once the
// dialog is on screen. The dialog's result.
inline int RunDialog(Dlgkit::Dialog& dialog, std::function<void()> whileShown, wxWindow* owner = nullptr) {
    Guikit::OnNextModal([&dialog, whileShown = std::move(whileShown)](wxDialog&) {
        if (!Guikit::RunUntil([&] { return dialog.IsShownOnScreen(); })) Guikit::Fail("dialog never shown");
        Guikit::Settle();
        whileShown();
    });
    return dialog.DoModal(owner);
}

// Button `id` of the dialog's footer panel, or null.
inline wxWindow* FooterButton(wxWindow& dialog, int id) {
    for (wxWindow* child : dialog.GetChildren())
        if (auto* footer = dynamic_cast<CGenericFooter*>(child)) return footer->GetControl(id);
    return nullptr;
}

// With TOLVANE_ACCOUNT_PICTURES=DIR in the environment, saves a picture of
// `window` as DIR/<name>.png (to look at the dialogs); else nothing.
inline void SavePictureIfAsked(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("TOLVANE_ACCOUNT_PICTURES");
    if (dir == nullptr || dir[0] == '\0') return;
    if (!Guikit::SavePicture(window, std::string(dir) + "/" + name + ".png"))
        Guikit::Fail("no picture of " + name);
}

}  // namespace AccountScreen
