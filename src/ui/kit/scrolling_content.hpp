// The content area the views draw in: a canvas that stacks the view's parts
// (header, cards, lines) top to bottom, each as a window item of its own, and
// scrolls them when they are taller than the area. Only the parts in sight
// are mapped, and a long list has widgets only for the rows near the view
// (content_stack.hpp), so a view of a hundred thousand cards costs no more
// to show, scroll or leave than one of ten. A vertical scrollbar appears at
// the right edge while the parts overflow; the mouse wheel (X11 buttons 4
// and 5, Windows MouseWheel) anywhere over the content, Page Up/Page Down,
// Home and End scroll it, by the steps a Tk canvas with a 20-pixel scroll
// increment takes (scroll_steps.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/content_stack.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

class ScrollingContent {
public:
    // Outer margins of the stacked parts inside the area, in layout pixels.
    static constexpr int MARGIN_X = ContentStack::MARGIN_X;
    static constexpr int MARGIN_Y = ContentStack::MARGIN_Y;

    ScrollingContent() = default;
    ~ScrollingContent();
    ScrollingContent(const ScrollingContent&) = delete;
    ScrollingContent& operator=(const ScrollingContent&) = delete;

    // Builds the area in `parent` (packed fill both, expand) with the given
    // background; returns the canvas, the parent of every part.
    tk::Widget create(tk::Interp& interp, const tk::Widget& parent, const char* background);

    // Stacks `part` (a child of the canvas) below the parts added before it.
    // `fit` runs now and whenever the width given to the part changes.
    void add(const tk::Widget& part, Placement placement, FitFn fit = {});
    // Stacks a list of `count` rows below the parts added before it, each
    // placed as `placement` says. build(i) makes row i (a child of the
    // canvas) when the view comes near it; the row is destroyed when the
    // view is far from it again, and built anew when it comes back. The
    // rows in sight are there when this returns.
    void add_list(std::size_t count, Placement placement, BuildRow build);
    // Destroys every part and goes back to the top.
    void clear();

    // Placement of a part as the packer would report it ("-fill", "-pady",
    // "-expand", "-side", "-anchor"), "<unset>" for a widget that is no part.
    std::string placement_option(const std::string& part, const std::string& option) const;
    // The widgets of the parts as they are now, top to bottom: every
    // ordinary part, and the rows of the lists that are near the view.
    std::vector<std::string> parts() const;
    // How many parts the content stands for: every ordinary part, and every
    // row of every list, whether it has a widget now or not.
    std::size_t count() const;
    // The widget of part `index` (counted as count() counts); empty while
    // that part has none.
    std::string part(std::size_t index) const;

    // Scrolling, as the keys, the wheel and the scrollbar do it.
    void scroll_units(int units);  // positive: down
    void scroll_pages(int pages);
    void scroll_to(double fraction);  // 0: top, 1: bottom
    // The fractions of the content above the visible top and above the
    // visible bottom (1 when the end is in sight), and the scrollbar.
    double top_fraction() const;
    double bottom_fraction() const;
    bool scrollbar_shown() const;
    const tk::Widget& scrollbar() const;

    // Lays the parts out now (otherwise done when idle).
    void layout_now();
    // The width a part that fills x gets.
    int part_width() const;

    struct State;

private:
    void bind_keys(tk::Interp& interp, const std::weak_ptr<State>& weak);
    void bind_wheel(tk::Interp& interp, const std::weak_ptr<State>& weak);

    std::shared_ptr<State> state_;
};

}  // namespace velmora::ui
