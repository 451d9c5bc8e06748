// The content area as the views see it: the canvas every view draws in, the
// parts it stacks, the long lists whose rows are built only near the view,
// and a line of text.
#pragma once

#include <cstddef>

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
    // Stacks a list of `count` rows (cards) below the parts added before it:
    // build(i) makes row i as a child of canvas() when the view comes near
    // it, and may be called again for the same row after it was dropped, so
    // whatever a row must remember lives outside its widgets. Parts added
    // afterwards go below the whole list.
    void add_list(std::size_t count, Placement placement, BuildRow build) const {
        content_.add_list(count, placement, std::move(build));
    }

    // Destroys every part and drops the lists (clear_view).
    void clear() const { content_.clear(); }
    // One line of text centred near the top ("Segoe UI" 11, muted): the
    // loading line of a view, or the empty store's line.
    void show_line(const char* text) const;

private:
    tk::Interp& interp_;
    ScrollingContent& content_;
    tk::Widget canvas_;
};

}  // namespace velmora::ui
