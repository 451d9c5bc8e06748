// Tests at another display scaling: Tk's scaling and the launcher's layout
// factor set as a display of a given resolution sets them, and the check
// that a window's widgets are wholly visible there.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ui/tk/interp.hpp"

namespace velmora::testing {

// Tk's scaling for a display of `dpi` dots per inch, and the layout factor
// adopted from it, while it lives; both as they were afterwards.
class ScopedScaling {
public:
    ScopedScaling(ui::tk::Interp& tk, int dpi);
    ~ScopedScaling();
    ScopedScaling(const ScopedScaling&) = delete;
    ScopedScaling& operator=(const ScopedScaling&) = delete;

private:
    ui::tk::Interp& tk_;
    std::string saved_scaling_;
    double saved_factor_;
};

// A widget's box on the screen.
struct ScreenBox {
    int x, y, w, h;
    bool contains(const ScreenBox& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
};
ScreenBox screen_box(ui::tk::Interp& tk, const std::string& widget);

// What is wrong with each widget below `holder` that a geometry manager
// shows (packed, placed or on a canvas), one line each: not mapped, smaller
// than it asks for, or not inside its parent and its window. Nothing
// below the widgets in `skip` is looked at, nor other top-level windows.
// Empty when every widget is wholly visible.
std::vector<std::string> not_wholly_visible(ui::tk::Interp& tk, const std::string& holder,
                                            const std::set<std::string>& skip = {});

}  // namespace velmora::testing
