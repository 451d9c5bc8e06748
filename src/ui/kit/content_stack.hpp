// What the content area stacks and where: ordinary parts (a header, a line,
// a card) and long lists, top to bottom on a canvas, each part as a window
// item of its own. A list stands for any number of rows but has widgets only
// for the rows in and near the visible part: a row is built when the view
// comes near it and destroyed when the view is far from it again, so the
// widgets, the memory and the cost of clearing stay the same for ten rows or
// a hundred thousand. A row drawn once keeps its measured height; the others
// are estimated (row_heights.hpp), and when a measurement corrects the
// estimate above the view, the view moves with the rows it shows, to the
// pixel. The view's top is kept here and stepped by the canvas's own rules
// (scroll_steps.hpp); the canvas itself scrolls by single pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/kit/row_heights.hpp"
#include "ui/tk/widget.hpp"

namespace velmora::ui {

// Where a part goes, in the packer's terms: the gaps above and below it, and
// whether it spans the width (fill x), spans the width and takes the height
// left below it (fill both, expand), or keeps its own width, centred. The
// gaps are layout pixels: the stack scales them for the display when the
// part is added (and reports them scaled).
struct Placement {
    enum class Fill { none, x, both };
    Fill fill = Fill::x;
    int pad_top = 0;
    int pad_bottom = 0;
};

// Re-fits a part's texts to the width it is given (pixels).
using FitFn = std::function<void(int width)>;

// One row of a list as its builder makes it: a child of the canvas, and how
// it fits its texts. A row without a widget takes no room.
struct Row {
    tk::Widget widget;
    FitFn fit;
};
// Builds row `index` of a list; called while that row is near the view.
using BuildRow = std::function<Row(std::size_t index)>;

class ContentStack {
public:
    // Outer margins of the stacked parts inside the area, in layout pixels
    // (display_scale.hpp: the stack uses px() of them).
    static constexpr int MARGIN_X = 24;
    static constexpr int MARGIN_Y = 20;

    ContentStack(tk::Interp& interp, tk::Widget canvas);
    ~ContentStack();
    ContentStack(const ContentStack&) = delete;
    ContentStack& operator=(const ContentStack&) = delete;

    // Stacks `part` below the entries added before it; its `fit` has just
    // run for `width`.
    void add(const tk::Widget& part, Placement placement, FitFn fit, int width);
    // Stacks a list of `count` rows, each placed as `placement` says.
    void add_list(std::size_t count, Placement placement, BuildRow build);
    // Destroys every part and every built row, drops the lists, and goes
    // back to the top.
    void clear();

    // Measures, builds and drops rows for the view at `origin` (kept on the
    // rows it shows as heights change), places everything and scrolls the
    // canvas there. Returns the height the parts need, without the room a
    // part that fills both takes.
    int layout(int width, int window);
    // The view's top, the window's height and the region's height as the
    // last layout left them.
    int origin() const { return origin_; }
    int region() const { return region_; }
    // A new top for the view; the next layout builds what it shows.
    void set_origin(int origin) { origin_ = origin; }
    // Scrolls the canvas to the view's top (a window `window` high).
    void scroll_canvas(int window);

    std::vector<std::string> parts() const;
    std::size_t count() const;
    std::string part(std::size_t index) const;
    const Placement* placement_of(const std::string& path) const;

    struct Entry;
    struct Item;

private:
    struct Anchor;
    // Where the stack ends, and the height it needs without stretching.
    struct Extent {
        std::int64_t end;
        std::int64_t natural;
    };
    Extent restack(int window);
    void prune();
    void refit(int width);
    void measure();
    bool sync_rows(int width, int window);
    Anchor anchor_at(int window);
    int origin_for(const Anchor& anchor, int window);
    int place_all(int width, int window);
    void place(Item& item, const Placement& placement, int width, std::int64_t y, int height);
    void build_row(Entry& list, std::size_t index, int width);
    void drop(const Item& item);
    bool exists(const std::string& path) const;

    tk::Interp& interp_;
    tk::Widget canvas_;
    std::vector<std::unique_ptr<Entry>> entries_;
    int origin_ = 0;
    int region_ = 0;
    int fitted_width_ = -1;
    std::array<int, 3> scroll_box_{};  // the scroll region's top, width and bottom as set
};

}  // namespace velmora::ui
