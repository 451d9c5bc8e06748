// The content area the views draw in: a canvas that stacks the view's parts
// (header, cards, lines) top to bottom, each as a window item of its own, and
// scrolls them when they are taller than the area. Only the parts in sight are
// mapped, so a view of thousands of cards costs no more to show than one of
// ten. A vertical scrollbar appears at the right edge while the parts
// overflow; the mouse wheel (X11 buttons 4 and 5, Windows MouseWheel)
// anywhere over the content, Page Up/Page Down, Home and End scroll it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/tk/widget.hpp"

namespace velmora::ui {

// Where a part goes, in the packer's terms: the gaps above and below it, and
// whether it spans the width (fill x), spans the width and takes the height
// left below it (fill both, expand), or keeps its own width, centred.
struct Placement {
    enum class Fill { none, x, both };
    Fill fill = Fill::x;
    int pad_top = 0;
    int pad_bottom = 0;
};

// Re-fits a part's texts to the width it is given (pixels).
using FitFn = std::function<void(int width)>;

class ScrollingContent {
public:
    // Outer margins of the stacked parts inside the area.
    static constexpr int MARGIN_X = 24;
    static constexpr int MARGIN_Y = 20;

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
    // Destroys every part and goes back to the top.
    void clear();

    // Placement of a part as the packer would report it ("-fill", "-pady",
    // "-expand", "-side", "-anchor"), "<unset>" for a widget that is no part.
    std::string placement_option(const std::string& part, const std::string& option) const;
    std::vector<std::string> parts() const;
    // How many parts have been added since the last clear.
    std::size_t count() const;

    // Scrolling, as the keys and the wheel do it.
    void scroll_units(int units);  // positive: down
    void scroll_pages(int pages);
    void scroll_to(double fraction);  // 0: top, 1: bottom
    // The fraction of the content above the visible top, and the scrollbar.
    double top_fraction() const;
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
