/*
 * Keeps the toolkit running while a test waits, by turning GLib's main context and wxWidgets'
 * pending and idle work in short rounds. PumpUntil does this, and the other two functions do their
 * waiting through it. Calls belong on the thread that owns the windows, since event handlers run
 * inside them.
 */
#include "tests/app/window_driving.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace AppTest {

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    // wxWidgets expects an active loop, so a temporary one is activated when there is none. The
    // activator is declared after the loop and thus destroyed before it.
    if (!active) {
        own = std::make_unique<wxGUIEventLoop>();
        activate = std::make_unique<wxEventLoopActivator>(own.get());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        // The time is checked between rounds and after the condition, so a condition already true
        // succeeds even with a timeout of 0.
        if (std::chrono::steady_clock::now() > end) return false;
        bool busy = false;
        while (g_main_context_iteration(nullptr, FALSE)) busy = true;
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        // Sleeps only after a round without events, so waiting does not take a whole processor.
        if (!busy) g_usleep(2000);
    }
    return true;
}

void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition itself ends the wait; the extra second keeps the timeout from coming first.
    PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

void SavePicture(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("TOLVANE_PICTURE_DIR");
    if (!dir || !*dir) return;
    wxWindow* top = wxGetTopLevelParent(window);
    PumpUntil([top] { return top->IsShownOnScreen(); }, 2000);
    // Gives layout and drawing time to settle, as the size read below is the one GTK has
    // allocated.
    PumpFor(300);
    // GTK draws the window's widgets into an image of our own: the screen of
    // a display without a window manager can still show what was there before.
    GtkWidget* widget = static_cast<GtkWidget*>(top->GetHandle());
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    gtk_widget_draw(widget, cairo);
    cairo_destroy(cairo);
    cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
    cairo_surface_destroy(surface);
}

}  // namespace AppTest
