// Finds the launcher's top-level window on the X display and closes it the
// way a window manager's close button does (WM_DELETE_WINDOW).
#pragma once

#include <chrono>
#include <string>

namespace velmora::testing {

// Waits until a viewable top-level window with this title exists.
bool wait_for_window(const std::string& title, std::chrono::milliseconds limit);
// Sends WM_DELETE_WINDOW to it; false when no such window exists.
bool close_window(const std::string& title);

}  // namespace velmora::testing
