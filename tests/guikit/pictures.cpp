/*
 * Copies a window's pixels from the X server, either into a PNG file or into a wxImage. Both ways
 * first poll in DrawnPicture, which lets wx handle events, grabs the window and tests whether the
 * grab has more than one colour. The result is empty when no attempt succeeds, so callers must
 * handle that.
 */
#include "tests/guikit/pictures.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>

namespace Guikit {
namespace {

// unique_ptr skips the deleter for null, so an empty Pixbuf never reaches g_object_unref.
struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

Pixbuf Grab(wxWindow* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
    // Null until the widget is realized, and not viewable until it and its ancestors are mapped;
    // DrawnPicture then tries again.
    if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) return nullptr;
    return Pixbuf(gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                             gdk_window_get_height(gdkWindow)));
}

// A window that is mapped but not yet drawn shows one colour throughout.
bool IsDrawn(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // Compares each pixel's first three channels with the top left pixel's; alpha is ignored.
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x)
            for (int c = 0; c < 3; ++c)
                if (pixels[y * stride + x * channels + c] != pixels[c]) return true;
    return false;
}

// Waits (a bound, not a timing) until GTK has drawn the window on its own
// frame clock, and grabs it.
Pixbuf DrawnPicture(wxWindow* window) {
    window->Raise();
    // The sleeps alone allow about two seconds: 100 attempts of 20 ms.
    for (int attempt = 0; attempt < 100; ++attempt) {
        wxTheApp->Yield(true);
        Pixbuf grabbed = Grab(window);
        if (grabbed && IsDrawn(grabbed.get())) return grabbed;
        wxMilliSleep(20);
    }
    return nullptr;
}

}  // namespace

bool SavePicture(wxWindow* window, const wxString& path) {
    Pixbuf picture = DrawnPicture(window);
    return picture && gdk_pixbuf_save(picture.get(), path.utf8_str(), "png", nullptr, nullptr);
}

wxImage Picture(wxWindow* window) {
    Pixbuf picture = DrawnPicture(window);
    if (!picture) return {};
    const int width = gdk_pixbuf_get_width(picture.get());
    const int height = gdk_pixbuf_get_height(picture.get());
    const int channels = gdk_pixbuf_get_n_channels(picture.get());
    const int stride = gdk_pixbuf_get_rowstride(picture.get());
    const guchar* pixels = gdk_pixbuf_get_pixels(picture.get());
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows may be padded, so y steps by stride: with 5 pixels of 3 channels and a stride
            // of 16, pixel (2, 1) starts at byte 22.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    return image;
}

}  // namespace Guikit
