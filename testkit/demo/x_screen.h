// The X server as a user meets it, for the demo's smoke test and the start-up
// benchmark, which drive the real program from outside: top-level windows by
// title, the pointer, the keys (through XTest), the close box, and pictures
// of the screen for a person to look at.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display, whose macros stay out of this header

namespace Demo {

class XScreen {
public:
    using WindowId = unsigned long;

    XScreen();  // the display of $DISPLAY
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool Open() const { return display_ != nullptr; }
    // A viewable top-level window with that title, or 0. Windows of the
    // calling process itself (a test's own) are never found.
    WindowId Find(const std::string& title);
    // The titles of the viewable top-level windows, for a failing test to show.
    std::vector<std::string> Titles();
    // Puts the pointer inside the window and gives it the keyboard. The
    // server tells the window of its focus before any later key, so keys
    // sent next need no pause to land there.
    void PointAt(WindowId window);
    // Whether a pop-up (a menu: a viewable window that no manager places)
    // is on the screen.
    bool PopupShown();
    // One key by its keysym name ("Escape", "Tab", "a" ...).
    void Key(const char* name);
    // The same with Control held.
    void ControlKey(const char* name);
    // Lower-case letters and digits, key by key.
    void Type(const std::string& text);
    // What a window manager's close box sends.
    void Close(WindowId window);
    // What the screen shows now, as a PNG file; false when it cannot be written.
    bool SaveScreen(const std::string& png);

private:
    std::string Title(WindowId window);
    // The process that says it owns the window (_NET_WM_PID), 0 when none does.
    long OwnerPid(WindowId window);
    WindowId Find(WindowId parent, const std::string& title);

    _XDisplay* display_;
};

}  // namespace Demo
