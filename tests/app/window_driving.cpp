#include "tests/app/window_driving.h"

#include <glib.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/imagpng.h>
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
    if (!active) {
        own = std::make_unique<wxGUIEventLoop>();
        activate = std::make_unique<wxEventLoopActivator>(own.get());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        bool busy = false;
        while (g_main_context_iteration(nullptr, FALSE)) busy = true;
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
        if (!busy) g_usleep(2000);
    }
    return true;
}

void PumpFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([end] { return std::chrono::steady_clock::now() >= end; }, ms + 1000);
}

void SavePicture(wxWindow* window, const std::string& name) {
    const char* dir = std::getenv("TOLVANE_PICTURE_DIR");
    if (!dir || !*dir) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxWindow* top = wxGetTopLevelParent(window);
    PumpUntil([top] { return top->IsShownOnScreen(); }, 2000);
    // Without a window manager a new window is mapped and painted a little later.
    PumpFor(600);
    wxRect rect = top->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(std::string(dir) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

}  // namespace AppTest
