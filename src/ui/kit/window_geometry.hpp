// Where the main window opens and how small it may be made: centred, never
// off the top-left corner. The sizes are layout pixels, scaled for the
// display (display_scale.hpp), and then fitted to the screen: a window
// scaled past the screen (150 % on a 1080-pixel-high laptop screen) opens
// as large as the screen allows, leaving room for a taskbar or panel and the
// window's title bar, but never smaller than at 96 dpi; its least size is
// no larger than its opening size.
#pragma once

#include <string>

namespace velmora::ui {

inline constexpr int WINDOW_WIDTH = 1060;
inline constexpr int WINDOW_HEIGHT = 680;
inline constexpr int WINDOW_MIN_WIDTH = 980;
inline constexpr int WINDOW_MIN_HEIGHT = 620;
// Layout pixels of the screen's height kept free of the window's inside: a
// taskbar or panel and the window's title bar.
inline constexpr int SCREEN_HEIGHT_KEPT_FREE = 72;

struct WindowSize {
    int width = 0, height = 0;
};

// px(WINDOW_WIDTH) by px(WINDOW_HEIGHT), fitted to a screen of the given size.
WindowSize opening_size(int screen_width, int screen_height);
// px(WINDOW_MIN_*), no larger than the opening size.
WindowSize least_size(int screen_width, int screen_height);

// "{width}x{height}+{x}+{y}" for a screen of the given size, the window at
// its opening size; fitted to the screen, it sits at the top.
std::string centred_geometry(int screen_width, int screen_height);

}  // namespace velmora::ui
