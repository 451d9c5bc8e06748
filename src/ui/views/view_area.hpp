// The content area as the views see it: the canvas every view draws in, the
// parts it stacks, and the ways a view fills it besides its cards: a line
// of text, a loading line with a small turning indicator, and many cards
// drawn a slice at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "ui/background.hpp"
#include "ui/scrolling_content.hpp"
#include "ui/timer.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

inline constexpr int LOADING_STEP_MS = 120;

class ViewArea {
public:
    // `content` must have been created; it outlives the area.
    ViewArea(tk::Interp& interp, ScrollingContent& content, tk::Widget canvas)
        : interp_(interp), content_(content), canvas_(std::move(canvas)) {}

    tk::Interp& interp() const { return interp_; }
    // The parent of every part a view draws (views_container).
    const tk::Widget& canvas() const { return canvas_; }
    // Stacks `part` below the parts added before it; `fit` re-fits its texts
    // to the width it gets.
    void add(const tk::Widget& part, Placement placement, FitFn fit = {}) const {
        content_.add(part, placement, std::move(fit));
    }

    // Destroys every part (clear_view); drawing in slices and the loading
    // indicator stop.
    void clear();
    // One line of text centred near the top ("Segoe UI" 11, muted): the
    // empty store's line.
    void show_line(const char* text) const;
    // The line of show_line with, inside its right edge, an indicator that
    // turns every LOADING_STEP_MS (a timer on this thread) until the next
    // clear; returns the line.
    tk::Widget show_loading(const char* text) const;
    // Draws `count` parts, each with draw(i), in slices of a few
    // milliseconds, so the event loop runs between slices; the next clear
    // stops the slices still to come.
    void draw_in_slices(std::size_t count, std::function<void(std::size_t)> draw) const;

private:
    tk::Interp& interp_;
    ScrollingContent& content_;
    tk::Widget canvas_;
    // A round per filling of the area.
    Liveness drawing_;
    // The loading indicator's next step.
    std::shared_ptr<Timer> indicator_ = std::make_shared<Timer>();
};

}  // namespace velmora::ui
