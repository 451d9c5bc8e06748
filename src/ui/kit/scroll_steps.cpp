#include "ui/kit/scroll_steps.hpp"

#include <algorithm>

namespace velmora::ui {
namespace {

// Rounded to the nearest whole increment (C's truncating remainder, as the
// canvas computes it).
int rounded(int target, int inc) {
    if (target >= 0) {
        target += inc / 2;
        return target - target % inc;
    }
    target = -target + inc / 2;
    return -(target - target % inc);
}

// The canvas's rule for a region from `first` to `last`: round, then bring
// an edge that sticks out back by whole increments.
int settled_in(int target, int first, int last, int window, int inc) {
    int origin = rounded(target, inc);
    // Room between the view and the region's edges; negative: the view
    // sticks out past that edge.
    const int top = origin - first;
    const int bottom = last - (origin + window);
    if (top < 0 && bottom > 0) {
        int delta = bottom > -top ? -top : bottom;
        delta -= delta % inc;
        origin += delta;
    } else if (bottom < 0 && top > 0) {
        int delta = top > -bottom ? -bottom : top;
        delta -= delta % inc;
        origin -= delta;
    }
    return origin;
}

// A step relative to the view's top keeps to the grid through that top: a
// view that was moved by a few pixels to keep its rows in place (when a
// height above it was measured) still moves by whole increments. It never
// leaves a gap above the first part.
int stepped(const ScrollFrame& frame, int target) {
    const int inc = std::max(1, frame.increment);
    const int phase = (frame.origin % inc + inc) % inc;
    int origin = phase + settled_in(target - phase, -phase, frame.region - phase, frame.window, inc);
    if (origin < 0 && frame.region > frame.window) origin = 0;
    return origin;
}

}  // namespace

int settled_origin(int target, const ScrollFrame& frame) {
    return settled_in(target, 0, frame.region, frame.window, std::max(1, frame.increment));
}

int origin_after_units(const ScrollFrame& frame, int units) {
    return stepped(frame, frame.origin + units * std::max(1, frame.increment));
}

int origin_after_pages(const ScrollFrame& frame, int pages) {
    return stepped(frame, static_cast<int>(frame.origin + pages * 0.9 * frame.window));
}

int origin_after_moveto(const ScrollFrame& frame, double fraction) {
    return settled_origin(static_cast<int>(fraction * frame.region + 0.5), frame);
}

}  // namespace velmora::ui
