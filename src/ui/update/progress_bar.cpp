/*
 * Draws a two-colour bar with rounded ends on a Tk canvas, out of half-discs and rectangles. The
 * constructor and set_progress both end in draw_bar, which clears the canvas and rebuilds it from
 * the fields. A field changed directly shows only after the next draw_bar.
 */
#include "ui/update/progress_bar.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::ui {

namespace {

tk::Widget create_canvas(tk::Interp& interp, const tk::Widget& parent, int width, int height,
                         const tk::Options& canvas_options) {
    tk::Options options{"-width", width, "-height", height, "-bg", BG_CARD, "-highlightthickness", 0, "-bd", 0};
    // Tk applies options in order, so a repeated option from the caller overrides the default.
    options.insert(options.end(), canvas_options.begin(), canvas_options.end());
    return tk::Widget::create(interp, "canvas", parent, options);
}

}  // namespace

ModernProgressBar::ModernProgressBar(tk::Interp& interp, const tk::Widget& parent, int width, int height,
                                     std::string bg_color_, std::string fill_color_,
                                     const tk::Options& canvas_options)
    : tk::Widget(create_canvas(interp, parent, width, height, canvas_options)),
      bar_width(width),
      bar_height(height),
      bg_color(std::move(bg_color_)),
      fill_color(std::move(fill_color_)) {
    draw_bar();
}

void ModernProgressBar::draw_bar() const {
    tk::Interp& tcl = interp();
    const int w = bar_width;
    const int h = bar_height;
    const int r = h / 2;
    // A half-disc: a filled pie slice of the circle in the box (x0, 0)-(x0 + h, h).
    auto half_disc = [&](int x0, int start, const std::string& colour) {
        tcl(path(), "create", "arc", x0, 0, x0 + h, h, "-start", start, "-extent", 180, "-style", "pieslice",
            "-fill", colour, "-outline", "");
    };
    auto rectangle = [&](int x0, int x1, const std::string& colour) {
        tcl(path(), "create", "rectangle", x0, 0, x1, h, "-fill", colour, "-outline", "");
    };

    tcl(path(), "delete", "all");
    half_disc(0, 90, bg_color);
    half_disc(w - h, 270, bg_color);
    rectangle(r, w - r, bg_color);
    // At zero only the track stays; the minimum width below would still paint a fill.
    if (!(percent > 0.0)) return;

    int fill = static_cast<int>(w * percent / 100.0);
    // At least h wide, so the left cap fits: at 480 x 10, 1% gives 4, raised to 10.
    fill = std::min(std::max(fill, h), w);
    half_disc(0, 90, fill_color);
    // The right cap is painted whole once the fill reaches it: at 480 x 10 from 475, so 99%
    // already looks full.
    if (fill >= w - r) {
        half_disc(w - h, 270, fill_color);
        rectangle(r, w - r, fill_color);
    } else {
        rectangle(r, fill, fill_color);
    }
}

void ModernProgressBar::set_progress(double new_percent, const std::string& color) {
    // clamp would let NaN through, so it becomes 0 first.
    percent = std::isnan(new_percent) ? 0.0 : std::clamp(new_percent, 0.0, 100.0);
    if (!color.empty()) fill_color = color;
    draw_bar();
}

}  // namespace velmora::ui
