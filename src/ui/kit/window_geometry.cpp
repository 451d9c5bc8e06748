#include "ui/kit/window_geometry.hpp"

#include <algorithm>

#include "ui/kit/display_scale.hpp"

namespace velmora::ui {
namespace {
// Integer division rounding toward minus infinity, as the placement rule asks.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// The screen's room for the window's inside; never less than the window's
// size at 96 dpi, so that only a scaled window is ever fitted and a small
// screen keeps the usual window.
WindowSize room(int screen_width, int screen_height) {
    return {std::max(WINDOW_WIDTH, screen_width),
            std::max(WINDOW_HEIGHT, screen_height - px(SCREEN_HEIGHT_KEPT_FREE))};
}
}  // namespace

WindowSize opening_size(int screen_width, int screen_height) {
    const WindowSize fit = room(screen_width, screen_height);
    return {std::min(px(WINDOW_WIDTH), fit.width), std::min(px(WINDOW_HEIGHT), fit.height)};
}

WindowSize least_size(int screen_width, int screen_height) {
    const WindowSize open = opening_size(screen_width, screen_height);
    return {std::min(px(WINDOW_MIN_WIDTH), open.width), std::min(px(WINDOW_MIN_HEIGHT), open.height)};
}

std::string centred_geometry(int screen_width, int screen_height) {
    const WindowSize size = opening_size(screen_width, screen_height);
    const int x = std::max(0, floor_div(screen_width - size.width, 2));
    int y = floor_div(screen_height - size.height, 2);
    // A window fitted to the screen's height sits at the top, above the
    // kept-free room.
    if (size.height < px(WINDOW_HEIGHT)) y = std::min(y, screen_height - px(SCREEN_HEIGHT_KEPT_FREE) - size.height);
    y = std::max(0, y);
    return std::to_string(size.width) + "x" + std::to_string(size.height) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
}

}  // namespace velmora::ui
