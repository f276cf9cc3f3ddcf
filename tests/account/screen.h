// The screen in account GUI tests: running a dialog, waiting for the toolkit,
// and pictures of windows as the X server shows them. Header-only, so that
// the folder's unit tests, which share its helpers, need no toolkit.
#pragma once

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "account/dlgkit/dialog.h"
#include "tests/guikit/guikit.h"

namespace AccountScreen {

// Runs the event loop until `done` holds; false if it never did within about
// three seconds (a bound on a wait, not a measured time).
inline bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
        wxTheApp->Yield(true);
        if (done()) return true;
        wxMilliSleep(10);
    }
    wxTheApp->Yield(true);
    return done();
}

// Lets pending events and redraws through.
inline void Settle() {
    for (int i = 0; i < 15; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// Runs `dialog` over `owner`; `whileShown` runs from its modal loop once the
// dialog is on screen. The dialog's result.
inline int RunDialog(Dlgkit::Dialog& dialog, std::function<void()> whileShown, wxWindow* owner = nullptr) {
    Guikit::OnNextModal([&dialog, whileShown = std::move(whileShown)](wxDialog&) {
        if (!RunUntil([&] { return dialog.IsShownOnScreen(); })) Guikit::Fail("dialog never shown");
        Settle();
        whileShown();
    });
    return dialog.DoModal(owner);
}

// `window` as the X server holds it now (shown and drawn).
inline wxImage Capture(const wxWindow* window) {
    GtkWidget* widget = GTK_WIDGET(const_cast<wxWindow*>(window)->GetHandle());
    GdkWindow* gdkWindow = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    if (gdkWindow == nullptr) return {};
    const int width = gdk_window_get_width(gdkWindow);
    const int height = gdk_window_get_height(gdkWindow);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, width, height);
    if (pixbuf == nullptr) return {};
    wxImage image(width, height);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return image;
}

// With TOLVANE_ACCOUNT_PICTURES=DIR in the environment, saves a picture of
// `window` as DIR/<name>.png (to look at the dialogs); else nothing.
inline void SavePictureIfAsked(const wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("TOLVANE_ACCOUNT_PICTURES");
    if (dir == nullptr || dir[0] == '\0') return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    Capture(window).SaveFile(std::string(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

}  // namespace AccountScreen
