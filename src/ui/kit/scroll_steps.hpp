// Where the top of a scrolled view goes for each way of scrolling it, by the
// rules a Tk canvas follows with a vertical scroll increment: a wheel notch
// or an arrow click moves whole increments, a page is nine tenths of the
// window, "moveto" takes a fraction of the region; the result is rounded to
// the nearest increment and then brought back inside the region by whole
// increments (so the view may end up to an increment short of either edge,
// as a canvas leaves it). Pure arithmetic: the content area computes its
// steps here and applies them to a canvas that scrolls by single pixels, so
// it can also keep a card in place to the pixel when heights change above
// it; the relative steps then keep to the grid through the view's top, so a
// notch is still three whole increments.
#pragma once

namespace velmora::ui {

// One scroll unit (a wheel notch is three), in layout pixels at 96 dpi.
inline constexpr int SCROLL_INCREMENT = 20;

struct ScrollFrame {
    int origin = 0;  // the region's y at the window's top edge
    int window = 0;  // the window's height
    int region = 0;  // the region's height; it starts at y 0
    int increment = SCROLL_INCREMENT;  // one unit in screen pixels (scaled for the display)
};

// The origin a canvas settles on when asked for `target`.
int settled_origin(int target, const ScrollFrame& frame);

// Relative steps, on the grid through frame.origin (the canvas's own grid
// when the origin is on it, as it always is on a canvas).
int origin_after_units(const ScrollFrame& frame, int units);  // positive: down
int origin_after_pages(const ScrollFrame& frame, int pages);
// An absolute jump, on the canvas's grid.
int origin_after_moveto(const ScrollFrame& frame, double fraction);  // 0: top, 1: bottom

}  // namespace velmora::ui
