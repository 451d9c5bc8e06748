/*
 * Looks up top-level windows by their exact title through Xlib, to wait for them, measure them,
 * close them or see which is on top. Each free function declared in the header opens its own
 * display connection and closes it before returning, so calls share no state. Lookups go through
 * the root window's direct children, with window_title() reading each name. The two classes
 * instead hold a connection for as long as they live, and one of them keeps a screen-sized window
 * mapped on it.
 */
#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace velmora::testing {
namespace {

// Reads _NET_WM_NAME only, and only as UTF8_STRING: a window that has just the older WM_NAME gives
// an empty title. The length 1024 counts 32-bit units, so up to 4096 bytes are read.
std::string window_title(Display* display, Window window) {
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Looks at direct children of the parent and does not descend. The first match from the bottom of
// the stack wins; 0 means no match or a failed query. A window with the right title that is not
// viewable is passed over when need_viewable is set, and the search goes on to later ones.
Window find(Display* display, Window parent, const std::string& title, bool need_viewable) {
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (window_title(display, children[i]) == title) {
            XWindowAttributes attributes;
            if (!need_viewable ||
                (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable))
                found = children[i];
        }
    }
    if (children) XFree(children);
    return found;
}

}  // namespace

bool wait_for_window(const std::string& title, std::chrono::milliseconds limit) {
    // Waits on the display's events rather than polling it: a poll loads the
    // X server (and, on a small machine, the processor) that the program
    // being timed needs for its own start.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    // Events are asked for before the first look at the tree. A window mapped between the two then
    // still leaves an event; in the other order it could slip by.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool seen = find(display, root, title, true) != 0;  // already there
    while (!seen) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        if (XPending(display) == 0) {
            // An event may be missed only where no map follows a title
            // change; a look every 100 ms covers that case.
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            // The cast drops fractions, so the added millisecond keeps a short rest from becoming
            // a zero timeout and a busy loop: 0.4 ms left gives 0 + 1 = 1 ms. With 350 ms left,
            // 351 is cut to 100.
            const auto wait = std::min<std::chrono::milliseconds>(
                std::chrono::duration_cast<std::chrono::milliseconds>(left) + std::chrono::milliseconds(1),
                std::chrono::milliseconds(100));
            // Zero means that nothing arrived in that time; the whole tree is searched and the
            // loop goes back to test the deadline.
            if (::poll(&connection, 1, static_cast<int>(wait.count())) == 0) {
                seen = find(display, root, title, true) != 0;
                continue;
            }
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            // A title set after the window is mapped comes as a property change.
            XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        } else if (event.type == MapNotify || event.type == PropertyNotify) {
            // Title and mapping are both tested on either event, so whichever comes last completes
            // the match and their order does not matter.
            const Window window = event.type == MapNotify ? event.xmap.window : event.xproperty.window;
            XWindowAttributes attributes;
            seen = window_title(display, window) == title && XGetWindowAttributes(display, window, &attributes) &&
                   attributes.map_state == IsViewable;
        }
    }
    XCloseDisplay(display);
    return seen;
}

bool is_on_top(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root_return = 0, parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window top = 0;
    // Children come bottom first: the last viewable one is on top.
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
        // The loop runs to the end and overwrites top: with A and B viewable and an unmapped C
        // above them, top ends as B.
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                top = children[i];
        }
    }
    if (children) XFree(children);
    const bool on_top = top != 0 && window_title(display, top) == title;
    XCloseDisplay(display);
    return on_top;
}

// With no display both members stay zero and open() is false. Otherwise the window spans the whole
// screen from its corner, without a border, and the closing XSync returns only after the server
// has handled the map request.
CoveringWindow::CoveringWindow() {
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (!display) return;
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display, screen)),
                                  static_cast<unsigned>(DisplayHeight(display, screen)), 0, 0,
                                  BlackPixel(display, screen));
    XMapRaised(display, window_);
    XSync(display, False);
}

CoveringWindow::~CoveringWindow() {
    if (!display_) return;
    auto* display = static_cast<Display*>(display_);
    // The window goes first, while the connection needed to destroy it is still open.
    if (window_) XDestroyWindow(display, window_);
    XCloseDisplay(display);
}

DisplayConnection::DisplayConnection() : display_(XOpenDisplay(nullptr)) {}

DisplayConnection::~DisplayConnection() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

// Gives the size without the window's border. No display, no viewable match and a failed attribute
// query all end as an empty result.
std::optional<std::pair<int, int>> window_size(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    std::optional<std::pair<int, int>> size;
    XWindowAttributes attributes;
    if (Window window = find(display, DefaultRootWindow(display), title, true);
        window && XGetWindowAttributes(display, window, &attributes))
        size = std::make_pair(attributes.width, attributes.height);
    XCloseDisplay(display);
    return size;
}

// Unlike the other lookups this one accepts a window that is not viewable. True means that the
// request was sent, not that the window has closed; the program decides what to do with it.
bool close_window(const std::string& title) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window window = find(display, DefaultRootWindow(display), title, false);
    if (window) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        // A WM_PROTOCOLS message carries the protocol's atom in its first long and a timestamp in
        // the second.
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

}  // namespace velmora::testing
