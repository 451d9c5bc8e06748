// How large a layout pixel is on this display. Every size of the layout
// (geometry, paddings, wrap lengths, borders, row estimates, scroll steps)
// is written for a 96-dpi display and goes through px() when it is used, so
// at 120, 144 or 192 dpi the window, its widgets and its texts grow together
// by 1.25, 1.5 or 2. Font sizes are in points and follow Tk's scaling by
// themselves. The factor is taken once from Tk's scaling, after the
// platform has set it for the display and before the first widget is
// built; it is read on the user-interface thread only.
#pragma once

#include <optional>

namespace velmora::ui::tk {
class Interp;
}

namespace velmora::ui {

// The resolution the layout's sizes are written for.
inline constexpr int BASE_DPI = 96;

// The factor in use now: 1.0 until one is adopted.
double display_scale();
// Sets the factor; one that is not a positive, finite number (or is absurd)
// becomes 1.0.
void set_display_scale(double factor);
// Sets Tk's scaling for a display of `dpi` dots per inch (none: the
// toolkit's own detection stays, as on X11 where it follows the X server).
void apply_display_dpi(tk::Interp& interp, std::optional<int> dpi);
// Adopts the factor Tk's scaling gives (pixels per point × 72 / 96), taken
// as the nearest quarter step (1, 1.25, 1.5, ...) when it is within 0.05 of
// one, and returns it.
double adopt_display_scale(tk::Interp& interp);

// `n` layout pixels in screen pixels at the factor in use, rounded to the
// nearest whole pixel; a positive size never rounds down to nothing.
int px(int n);

}  // namespace velmora::ui
