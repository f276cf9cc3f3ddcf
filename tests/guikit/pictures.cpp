#include "tests/guikit/pictures.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>

namespace Guikit {
namespace {

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

Pixbuf Grab(wxWindow* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
    if (!gdkWindow || !gdk_window_is_viewable(gdkWindow)) return nullptr;
    return Pixbuf(gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                             gdk_window_get_height(gdkWindow)));
}

// A window that is mapped but not yet drawn shows one colour throughout.
bool IsDrawn(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x)
            for (int c = 0; c < 3; ++c)
                if (pixels[y * stride + x * channels + c] != pixels[c]) return true;
    return false;
}

}  // namespace

bool SavePicture(wxWindow* window, const wxString& path) {
    window->Raise();
    Pixbuf picture;
    // GTK draws on its own frame clock: wait (a bound, not a timing) until it has.
    for (int attempt = 0; attempt < 100 && !picture; ++attempt) {
        wxTheApp->Yield(true);
        Pixbuf grabbed = Grab(window);
        if (grabbed && IsDrawn(grabbed.get()))
            picture = std::move(grabbed);
        else
            wxMilliSleep(20);
    }
    return picture && gdk_pixbuf_save(picture.get(), path.utf8_str(), "png", nullptr, nullptr);
}

}  // namespace Guikit
