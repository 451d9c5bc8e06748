// The content area as the views see it: the canvas every view draws in, the
// parts it stacks, and the two ways a view fills it besides its cards: a
// line of text, and many cards drawn a slice at a time.
#pragma once

#include <cstddef>
#include <functional>

#include "ui/background.hpp"
#include "ui/scrolling_content.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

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

    // Destroys every part (clear_view); drawing in slices stops.
    void clear();
    // One line of text centred near the top ("Segoe UI" 11, muted): the
    // loading line of a view, or the empty store's line.
    void show_line(const char* text) const;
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
};

}  // namespace velmora::ui
