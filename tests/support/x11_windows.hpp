// Finds the launcher's top-level window on the X display ($DISPLAY), reads
// its size, and closes it the way a window manager's close button does
// (WM_DELETE_WINDOW).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace velmora::testing {

// Waits until a viewable top-level window with this title exists.
bool wait_for_window(const std::string& title, std::chrono::milliseconds limit);
// The size (width, height) of the viewable top-level window with this
// title; nothing when there is none.
std::optional<std::pair<int, int>> window_size(const std::string& title);
// Sends WM_DELETE_WINDOW to it; false when no such window exists.
bool close_window(const std::string& title);

// Whether the viewable top-level window with this title stands above every
// other viewable top-level window (no window manager: the stacking order of
// the root's children).
bool is_on_top(const std::string& title);

// A plain window of the test's own, mapped above every other while it lives:
// it covers whatever the test wants covered.
class CoveringWindow {
public:
    CoveringWindow();
    ~CoveringWindow();
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;
    bool open() const { return window_ != 0; }

private:
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
};

// A connection to the X display, held while it lives. An X server started
// without -noreset (xvfb-run's default) resets when its last client leaves,
// and the next program to connect then waits for the reset; a desktop
// session's display never resets between two programs, so a timing of
// successive starts holds one of these for its whole run.
class DisplayConnection {
public:
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;
    bool open() const { return display_ != nullptr; }

private:
    void* display_ = nullptr;  // Display*
};

}  // namespace velmora::testing
