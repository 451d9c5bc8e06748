#include "x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <thread>

namespace velmora::testing {
namespace {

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
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = find(display, DefaultRootWindow(display), title, true) != 0;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display);
    return seen;
}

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
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

}  // namespace velmora::testing
