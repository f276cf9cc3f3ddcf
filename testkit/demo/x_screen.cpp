/*
 * Finds other programs' windows among the root window's direct children, sends them input and
 * reads the screen, all over one X connection. Callers check Open, then get a window from Find and
 * hand it to PointAt before sending keys, since the keys go to whatever has the focus and name no
 * window. The calls that send input end with XSync, so the server has processed their requests
 * when they return.
 */
#include "testkit/demo/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <unistd.h>

namespace Demo {

namespace {

// Windows come and go while they are looked at: an error about one that just
// went is no reason to end the process (Xlib's default handler would).
int IgnoreError(Display*, XErrorEvent*) {
    // The failed request still tells its caller through its return value, which is why the window
    // loops test each one.
    return 0;
}

}  // namespace

XScreen::XScreen() : display_(XOpenDisplay(nullptr)) {
    // The handler holds for the whole process, not just for this display, and stays after this
    // object is gone.
    XSetErrorHandler(IgnoreError);
}

XScreen::~XScreen() {
    if (display_) XCloseDisplay(display_);
}

XScreen::WindowId XScreen::Find(const std::string& title) {
    return display_ ? Find(DefaultRootWindow(display_), title) : 0;
}

// Goes through the windows from the bottom of the stack to the top. Unmapped and untitled ones are
// left out.
std::vector<std::string> XScreen::Titles() {
    std::vector<std::string> titles;
    if (!display_) return titles;
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &up, &children, &count)) return titles;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window that was destroyed since the query gives 0 here and is skipped.
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
            const std::string title = Title(children[i]);
            if (!title.empty()) titles.push_back(title);
        }
    }
    // Xlib allocates the list, and leaves it null when there are no children.
    if (children) XFree(children);
    return titles;
}

void XScreen::PointAt(WindowId window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent, so the window's own corner is
    // translated to root coordinates. A 640 by 480 window at 100,50 gets the pointer at 420,290,
    // its middle.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x + attributes.width / 2, y + attributes.height / 2, CurrentTime);
    // Given outright instead of following the pointer: its focus-in event
    // then comes before the keys in the window's own queue.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    // Waits until the server has worked through the requests; False keeps the events already
    // queued.
    XSync(display_, False);
}

bool XScreen::PopupShown() {
    if (!display_) return false;
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &up, &children, &count)) return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes{};
        // Override-redirect is the mark of windows that bypass the window manager. The first
        // viewable one ends the loop.
        shown = XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.override_redirect;
    }
    if (children) XFree(children);
    return shown;
}

// Sends a press and a release of the physical key, with no Shift: "A" has the same key as "a" and
// would arrive as "a".
void XScreen::Key(const char* name) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void XScreen::ControlKey(const char* name) {
    const KeyCode control = XKeysymToKeycode(display_, XStringToKeysym("Control_L"));
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    Key(name);
    // Control is released only after the key's own press and release; left down, it would turn
    // later keys into Control combinations.
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
}

void XScreen::Type(const std::string& text) {
    // Each character serves as its own keysym name, which holds for letters and digits but not for
    // a space, whose name is "space".
    for (char c : text) Key(std::string(1, c).c_str());
}

// Only asks: the program decides what to do with the message, so the window may still be there on
// return.
void XScreen::Close(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

bool XScreen::SaveScreen(const std::string& png) {
    if (!display_) return false;
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, root, &attributes)) return false;
    XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    // Stays false, with no file written, when the pixel layout is not the one cairo expects. At
    // 1920 pixels wide both row lengths must be 7680 bytes.
    bool saved = false;
    // A 24-bit screen comes as 32-bit pixels, the layout of cairo's RGB24.
    if (image->bits_per_pixel == 32 &&
        image->bytes_per_line == cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, image->width)) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(image->data), CAIRO_FORMAT_RGB24, image->width, image->height,
            image->bytes_per_line);
        saved = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
        // The surface borrows the image's pixels without copying them, so it goes before the image
        // that frees them.
        cairo_surface_destroy(surface);
    }
    XDestroyImage(image);
    return saved;
}

long XScreen::OwnerPid(WindowId window) {
    long pid = 0;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data) {
        // Xlib hands over 32-bit properties as an array of long, even where long has 64 bits, so
        // the data is read as long.
        if (format == 32 && items == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

std::string XScreen::Title(WindowId window) {
    std::string title;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length counts four-byte units: up to 4096 bytes of the title are read.
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return title;
}

// Takes the lowest match in the stack, and the title must be equal in full. A window that names no
// owner has pid 0 and so can still be found.
XScreen::WindowId XScreen::Find(WindowId parent, const std::string& title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return 0;
    WindowId found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (Title(children[i]) == title && OwnerPid(children[i]) != getpid()) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

}  // namespace Demo
