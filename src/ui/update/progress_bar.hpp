// A progress bar with rounded ends, drawn on a Tk canvas: a track in one
// colour and a fill that grows from the left in another.
#pragma once

#include <string>

#include "ui/kit/theme.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

class ModernProgressBar : public tk::Widget {
public:
    // The canvas gets the given size, background BG_CARD, no highlight ring
    // and no border; `canvas_options` are passed on to the canvas after these.
    ModernProgressBar(tk::Interp& interp, const tk::Widget& parent, int width = 480, int height = 10,
                      std::string bg_color = PROGRESS_TRACK, std::string fill_color = ACCENT_AMBER,
                      const tk::Options& canvas_options = {});

    // Redraws the bar from the fields below.
    void draw_bar() const;
    // Sets the level, clamped to 0..100, and the fill colour when one is
    // given; then redraws.
    void set_progress(double new_percent, const std::string& color = {});

    // The bar is always drawn at the size given at construction, also when
    // the packer stretches the canvas.
    int bar_width;
    int bar_height;
    std::string bg_color;
    std::string fill_color;
    double percent = 0.0;
};

}  // namespace velmora::ui
