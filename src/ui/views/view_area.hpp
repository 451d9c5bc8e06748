// The content area as the views see it: the canvas every view draws in, the
// parts it stacks, the long lists whose rows are built only near the view,
// a line of text, and a loading line with a small turning indicator.
#pragma once

#include <cstddef>
#include <memory>

#include "ui/tk/background.hpp"
#include "ui/kit/scrolling_content.hpp"
#include "ui/tk/timer.hpp"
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
    // Stacks a list of `count` rows (cards) below the parts added before it:
    // build(i) makes row i as a child of canvas() when the view comes near
    // it, and may be called again for the same row after it was dropped, so
    // whatever a row must remember lives outside its widgets. Parts added
    // afterwards go below the whole list.
    void add_list(std::size_t count, Placement placement, BuildRow build) const {
        content_.add_list(count, placement, std::move(build));
    }

    // Destroys every part and drops the lists (clear_view); the loading
    // indicator stops.
    void clear() const;
    // One line of text centred near the top ("Segoe UI" 11, muted): the
    // empty store's line.
    void show_line(const char* text) const;
    // The line of show_line with, inside its right edge, an indicator that
    // turns every LOADING_STEP_MS (a timer on this thread) until the next
    // clear; returns the line.
    tk::Widget show_loading(const char* text) const;

private:
    tk::Interp& interp_;
    ScrollingContent& content_;
    tk::Widget canvas_;
    // A round per filling of the area, which a loading indicator turns in.
    mutable Liveness filling_;
    // The loading indicator's next step.
    std::shared_ptr<Timer> indicator_ = std::make_shared<Timer>();
};

}  // namespace velmora::ui
