// Where the main window opens: centred, never off the top-left corner. The
// sizes are layout pixels, scaled for the display (display_scale.hpp).
#pragma once

#include <string>

namespace velmora::ui {

inline constexpr int WINDOW_WIDTH = 1060;
inline constexpr int WINDOW_HEIGHT = 680;
inline constexpr int WINDOW_MIN_WIDTH = 980;
inline constexpr int WINDOW_MIN_HEIGHT = 620;

// "{width}x{height}+{x}+{y}" for a screen of the given size, the window at
// px(WINDOW_WIDTH) by px(WINDOW_HEIGHT).
std::string centred_geometry(int screen_width, int screen_height);

}  // namespace velmora::ui
