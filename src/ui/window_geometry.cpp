#include "ui/window_geometry.hpp"

#include <algorithm>

#include "ui/display_scale.hpp"

namespace velmora::ui {
namespace {
// Integer division rounding toward minus infinity, as the placement rule asks.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }
}  // namespace

std::string centred_geometry(int screen_width, int screen_height) {
    const int width = px(WINDOW_WIDTH), height = px(WINDOW_HEIGHT);
    int x = std::max(0, floor_div(screen_width - width, 2));
    int y = std::max(0, floor_div(screen_height - height, 2));
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

}  // namespace velmora::ui
