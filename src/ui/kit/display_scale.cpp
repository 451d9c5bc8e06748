#include "ui/kit/display_scale.hpp"

#include <cmath>
#include <string>

#include "ui/tk/interp.hpp"

namespace velmora::ui {
namespace {

// Past 8 (768 dpi) a reading is taken for a fault, not a display.
constexpr double MAX_FACTOR = 8.0;
// Below a quarter the layout would collapse to nothing.
constexpr double MIN_FACTOR = 0.25;
// Tk's scaling is in pixels per point.
constexpr double POINTS_PER_INCH = 72.0;

// Displays come in steps of a quarter (100 %, 125 %, 150 %, ...). What an
// X server reports is often a little off the step: its size is in whole
// millimetres, and a screen whose size nobody set reads about 100 dpi. A
// reading this close to a step is taken as that step.
constexpr double STEP = 0.25;
constexpr double STEP_TOLERANCE = 0.05;

double g_factor = 1.0;  // user-interface thread only

double snapped(double factor) {
    const double step = std::round(factor / STEP) * STEP;
    return std::fabs(factor - step) <= STEP_TOLERANCE ? step : factor;
}

}  // namespace

double display_scale() { return g_factor; }

void set_display_scale(double factor) {
    g_factor = (std::isfinite(factor) && factor >= MIN_FACTOR && factor <= MAX_FACTOR) ? factor : 1.0;
}

void apply_display_dpi(tk::Interp& interp, std::optional<int> dpi) {
    if (!dpi) return;
    const double factor = static_cast<double>(*dpi) / BASE_DPI;
    if (!(factor >= MIN_FACTOR && factor <= MAX_FACTOR)) return;
    interp("tk", "scaling", static_cast<double>(*dpi) / POINTS_PER_INCH);
}

double adopt_display_scale(tk::Interp& interp) {
    double pixels_per_point = 0.0;
    try {
        pixels_per_point = std::stod(interp("tk", "scaling").str());
    } catch (const std::exception&) {
        pixels_per_point = 0.0;
    }
    set_display_scale(snapped(pixels_per_point * POINTS_PER_INCH / BASE_DPI));
    return g_factor;
}

int px(int n) {
    if (n == 0) return 0;
    const long scaled = std::lround(n * g_factor);
    if (scaled == 0) return n > 0 ? 1 : -1;
    return static_cast<int>(scaled);
}

}  // namespace velmora::ui
