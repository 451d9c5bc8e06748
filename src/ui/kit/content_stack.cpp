#include "ui/kit/content_stack.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "ui/kit/display_scale.hpp"
#include "ui/kit/scroll_steps.hpp"
#include "ui/kit/window_geometry.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;

// Rows are built from a quarter of a window above the view to a quarter
// below it, and kept until they are a window away: a wheel notch or a key
// seldom has to build more than a row or two.
constexpr int BUILD_BAND_PER_WINDOW = 4;
// No list builds more rows than this for one view, whatever its heights.
constexpr std::size_t MAX_ROWS_IN_VIEW = 256;
// Building, measuring and correcting settle within a few rounds; after
// this many the view is drawn as it is and the next layout goes on.
constexpr int MAX_ROUNDS = 8;
// The height a row is taken to have before any row of its list is measured.
constexpr int FIRST_GUESS = 120;
// Where widgets wait before they are first placed.
constexpr int OUT_OF_SIGHT = -1000000;

// The outer margins and a placement's gaps at the display's scale.
int margin_x() { return px(ContentStack::MARGIN_X); }
int margin_y() { return px(ContentStack::MARGIN_Y); }
Placement scaled(Placement placement) {
    placement.pad_top = px(placement.pad_top);
    placement.pad_bottom = px(placement.pad_bottom);
    return placement;
}

int to_int(const Obj& value) {
    try {
        return static_cast<int>(std::stod(value.str()));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

struct ContentStack::Item {
    std::string path;  // empty: a row without a widget
    std::string id;    // its canvas item
    FitFn fit;
    int fitted_width = -1;
    int requested = 0;  // height, when last measured
    long long x = std::numeric_limits<long long>::min(), y = 0;
    int width = -1, height = -1;  // as last placed
};

struct ContentStack::Entry {
    Placement placement;
    Item part;  // an ordinary part
    // A list: its rows' heights, its builder and the rows that have widgets.
    std::unique_ptr<RowHeights> heights;
    BuildRow build;
    std::map<std::size_t, Item> rows;
    // Where it stands, as the last restack left it.
    std::int64_t top = 0;
    std::int64_t span = 0;

    bool is_list() const { return heights != nullptr; }
    std::int64_t row_top(std::size_t row) const { return top + heights->top(row); }
};

struct ContentStack::Anchor {
    enum class Kind { top, bottom, entry } kind = Kind::top;
    std::size_t entry = 0;
    std::size_t row = 0;
    std::int64_t offset = 0;  // of the view's top below the entry's (or row's) top
};

ContentStack::ContentStack(tk::Interp& interp, tk::Widget canvas) : interp_(interp), canvas_(std::move(canvas)) {}

ContentStack::~ContentStack() = default;

void ContentStack::add(const tk::Widget& part, Placement placement, FitFn fit, int width) {
    auto entry = std::make_unique<Entry>();
    entry->placement = scaled(placement);
    entry->part.path = part.path();
    entry->part.fit = std::move(fit);
    if (entry->part.fit) entry->part.fitted_width = width;
    const bool centred = placement.fill == Placement::Fill::none;
    // Out of sight until it is laid out: the canvas maps the windows of the
    // items it draws, and a window once mapped costs an X window for each of
    // its widgets.
    entry->part.id = interp_(canvas_.path(), "create", "window", 0, OUT_OF_SIGHT, "-anchor", centred ? "n" : "nw",
                             "-window", part.path())
                         .str();
    entries_.push_back(std::move(entry));
}

void ContentStack::add_list(std::size_t count, Placement placement, BuildRow build) {
    auto entry = std::make_unique<Entry>();
    entry->placement = scaled(placement);
    entry->heights = std::make_unique<RowHeights>(count, px(FIRST_GUESS));
    entry->build = std::move(build);
    entries_.push_back(std::move(entry));
}

void ContentStack::clear() {
    for (const std::string& child : canvas_.children()) interp_("destroy", child);
    interp_(canvas_.path(), "delete", "all");
    // The lists go after their rows' widgets: what a builder shares with its
    // rows outlives both.
    entries_.clear();
    origin_ = 0;
    scroll_box_ = {};
}

}  // namespace velmora::ui

namespace velmora::ui {
namespace {

// The height assumed for the view before the window is first mapped: the
// window's default height less the top bar and its border.
int unmapped_window() { return px(WINDOW_HEIGHT) - px(60) - px(1); }

}  // namespace

bool ContentStack::exists(const std::string& path) const {
    return !path.empty() && interp_("winfo", "exists", path).str() == "1";
}

int ContentStack::layout(int width, int window) {
    prune();
    const Anchor anchor = anchor_at(window);
    refit(width);
    for (int round = 0;; ++round) {
        // Requested sizes settle once the packers inside the parts have
        // run. This runs idle work only: whoever draws parts in steps must
        // schedule its steps as timers, or they would all run in here.
        interp_("update", "idletasks");
        if (!canvas_.exists()) return 0;
        measure();
        origin_ = origin_for(anchor, window);
        if (round == MAX_ROUNDS || !sync_rows(width, window)) break;
    }
    return place_all(width, window);
}

ContentStack::Extent ContentStack::restack(int window) {
    std::int64_t y = margin_y();
    std::int64_t natural = margin_y();
    for (const auto& entry : entries_) {
        entry->top = y;
        if (entry->is_list()) {
            entry->span = entry->heights->total();
            natural += entry->span;
        } else {
            const Placement& at = entry->placement;
            std::int64_t height = entry->part.requested;
            natural += at.pad_top + height + at.pad_bottom;
            if (at.fill == Placement::Fill::both)
                height = std::max<std::int64_t>(height, window - margin_y() - at.pad_bottom - (y + at.pad_top));
            entry->span = at.pad_top + height + at.pad_bottom;
        }
        y += entry->span;
    }
    return {y, natural + margin_y()};
}

// Parts and rows destroyed from outside leave the stack; a row's height
// stays measured.
void ContentStack::prune() {
    for (auto& entry : entries_) {
        if (!entry->is_list()) continue;
        for (auto row = entry->rows.begin(); row != entry->rows.end();) {
            if (row->second.path.empty() || exists(row->second.path)) {
                ++row;
                continue;
            }
            drop(row->second);
            row = entry->rows.erase(row);
        }
    }
    const auto gone = [&](const std::unique_ptr<Entry>& entry) {
        if (entry->is_list() || exists(entry->part.path)) return false;
        drop(entry->part);
        return true;
    };
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), gone), entries_.end());
}

// Texts re-fit to a new width; the rows' heights measured at the old one
// are guesses again.
void ContentStack::refit(int width) {
    const bool rewrap = width != fitted_width_;
    fitted_width_ = width;
    const auto fit = [width](Item& item) {
        if (!item.fit || item.fitted_width == width) return;
        item.fitted_width = width;
        item.fit(width);
    };
    for (auto& entry : entries_) {
        if (!entry->is_list()) {
            fit(entry->part);
            continue;
        }
        if (rewrap) entry->heights->forget_all();
        for (auto& [index, row] : entry->rows) fit(row);
    }
}

void ContentStack::measure() {
    const auto requested = [&](Item& item) {
        item.requested = item.path.empty() ? 0 : to_int(interp_("winfo", "reqheight", item.path));
        return item.requested;
    };
    for (auto& entry : entries_) {
        if (!entry->is_list()) {
            requested(entry->part);
            continue;
        }
        const Placement& at = entry->placement;
        for (auto& [index, row] : entry->rows) {
            const int height = requested(row);
            entry->heights->measure(index, row.path.empty() ? 0 : at.pad_top + height + at.pad_bottom);
        }
    }
}

// What the view's top is tied to: the top, the bottom, or the part or row
// at the view's top edge, so that it stays in place when heights above it
// change.
ContentStack::Anchor ContentStack::anchor_at(int window) {
    restack(window);
    Anchor anchor;
    if (origin_ <= 0 || entries_.empty()) return anchor;
    if (region_ > window && origin_ + window >= region_) {
        anchor.kind = Anchor::Kind::bottom;
        return anchor;
    }
    anchor.kind = Anchor::Kind::entry;
    for (std::size_t i = 0; i < entries_.size() && entries_[i]->top <= origin_; ++i) anchor.entry = i;
    const Entry& entry = *entries_[anchor.entry];
    if (entry.is_list() && entry.heights->size() > 0) {
        anchor.row = entry.heights->row_at(origin_ - entry.top);
        anchor.offset = origin_ - entry.row_top(anchor.row);
    } else {
        anchor.offset = origin_ - entry.top;
    }
    return anchor;
}

int ContentStack::origin_for(const Anchor& anchor, int window) {
    const Extent extent = restack(window);
    const auto region = static_cast<int>(std::max<std::int64_t>(extent.end + margin_y(), window));
    switch (anchor.kind) {
    case Anchor::Kind::top:
        return std::min(origin_, 0);
    case Anchor::Kind::bottom:
        return origin_after_moveto(ScrollFrame{origin_, window, region, px(SCROLL_INCREMENT)}, 1.0);
    case Anchor::Kind::entry:
        break;
    }
    const Entry& entry = *entries_[anchor.entry];
    const std::int64_t top =
        entry.is_list() && entry.heights->size() > 0 ? entry.row_top(anchor.row) : entry.top;
    const std::int64_t lowest = std::max(0, region - window);
    return static_cast<int>(std::clamp<std::int64_t>(top + anchor.offset, 0, lowest));
}

}  // namespace velmora::ui

namespace velmora::ui {

// Builds the rows near the view that have no widget yet and drops those far
// from it; true when it built any (they are still to be measured).
bool ContentStack::sync_rows(int width, int window) {
    restack(window);
    const std::int64_t seen = window > 1 ? window : unmapped_window();
    const std::int64_t band = seen / BUILD_BAND_PER_WINDOW;
    const std::int64_t want_from = origin_ - band, want_to = origin_ + seen + band;
    const std::int64_t keep_from = origin_ - seen, keep_to = origin_ + 2 * seen;
    bool built = false;
    for (auto& entry : entries_) {
        if (!entry->is_list() || entry->heights->size() == 0) continue;
        for (auto row = entry->rows.begin(); row != entry->rows.end();) {
            if (entry->row_top(row->first + 1) > keep_from && entry->row_top(row->first) < keep_to) {
                ++row;
                continue;
            }
            drop(row->second);
            row = entry->rows.erase(row);
        }
        if (want_to <= entry->top || want_from >= entry->top + entry->span) continue;
        const std::size_t first = entry->heights->row_at(want_from - entry->top);
        const std::size_t last =
            std::min(entry->heights->row_at(want_to - 1 - entry->top), first + MAX_ROWS_IN_VIEW - 1);
        for (std::size_t index = first; index <= last; ++index) {
            if (entry->rows.count(index)) continue;
            build_row(*entry, index, width);
            built = true;
        }
    }
    return built;
}

void ContentStack::build_row(Entry& list, std::size_t index, int width) {
    Row row = list.build(index);
    Item item;
    if (row.widget.valid()) {
        item.path = row.widget.path();
        item.fit = std::move(row.fit);
        const bool centred = list.placement.fill == Placement::Fill::none;
        item.id = interp_(canvas_.path(), "create", "window", 0, OUT_OF_SIGHT, "-anchor", centred ? "n" : "nw",
                          "-window", item.path)
                      .str();
        if (item.fit) {
            item.fitted_width = width;
            item.fit(width);
        }
    }
    list.rows.emplace(index, std::move(item));
}

void ContentStack::drop(const Item& item) {
    if (item.path.empty()) return;
    if (exists(item.path)) interp_("destroy", item.path);
    interp_(canvas_.path(), "delete", item.id);
}

// Places every part and built row, sets the scroll region and scrolls the
// canvas to the view's top; returns the height the parts need.
int ContentStack::place_all(int width, int window) {
    const Extent extent = restack(window);
    region_ = static_cast<int>(std::max<std::int64_t>(extent.end + margin_y(), window));
    for (auto& entry : entries_) {
        const Placement& at = entry->placement;
        if (entry->is_list()) {
            for (auto& [index, row] : entry->rows)
                if (!row.path.empty()) place(row, at, width, entry->row_top(index) + at.pad_top, -1);
            continue;
        }
        const bool stretched = at.fill == Placement::Fill::both;
        const auto height = static_cast<int>(entry->span - at.pad_top - at.pad_bottom);
        place(entry->part, at, width, entry->top + at.pad_top, stretched ? height : -1);
    }
    scroll_canvas(window);
    return static_cast<int>(extent.natural);
}

// Moves and sizes one canvas item where it changed; `height` -1 leaves the
// widget its own.
void ContentStack::place(Item& item, const Placement& placement, int width, std::int64_t y, int height) {
    const bool centred = placement.fill == Placement::Fill::none;
    const long long x = centred ? margin_x() + width / 2 : margin_x();
    if (item.x != x || item.y != y) {
        interp_(canvas_.path(), "coords", item.id, x, static_cast<long long>(y));
        item.x = x;
        item.y = y;
    }
    if (!centred && item.width != width) {
        interp_(canvas_.path(), "itemconfigure", item.id, "-width", width);
        item.width = width;
    }
    if (height >= 0 && item.height != height) {
        interp_(canvas_.path(), "itemconfigure", item.id, "-height", height);
        item.height = height;
    }
}

// The canvas scrolls by single pixels, so it can stand exactly where the
// view's top is; its region reaches as far as the view does (a canvas with
// increments may leave up to one increment of the view past the region).
void ContentStack::scroll_canvas(int window) {
    const std::array<int, 3> box{std::min(0, origin_), fitted_width_ + 2 * margin_x(),
                                 std::max(region_, origin_ + window)};
    if (box != scroll_box_) {
        interp_(canvas_.path(), "configure", "-scrollregion", Obj::list({0, box[0], box[1], box[2]}));
        scroll_box_ = box;
    }
    const int now = to_int(interp_(canvas_.path(), "canvasy", 0));
    if (now != origin_) interp_(canvas_.path(), "yview", "scroll", origin_ - now, "units");
}

std::vector<std::string> ContentStack::parts() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) {
        if (!entry->is_list()) {
            if (exists(entry->part.path)) out.push_back(entry->part.path);
            continue;
        }
        for (const auto& [index, row] : entry->rows)
            if (exists(row.path)) out.push_back(row.path);
    }
    return out;
}

std::size_t ContentStack::count() const {
    std::size_t total = 0;
    for (const auto& entry : entries_) total += entry->is_list() ? entry->heights->size() : 1;
    return total;
}

std::string ContentStack::part(std::size_t index) const {
    for (const auto& entry : entries_) {
        if (!entry->is_list()) {
            if (index-- == 0) return entry->part.path;
            continue;
        }
        if (index < entry->heights->size()) {
            const auto row = entry->rows.find(index);
            return row == entry->rows.end() ? std::string() : row->second.path;
        }
        index -= entry->heights->size();
    }
    return {};
}

const Placement* ContentStack::placement_of(const std::string& path) const {
    for (const auto& entry : entries_) {
        if (!entry->is_list() && entry->part.path == path) return &entry->placement;
        if (!entry->is_list()) continue;
        for (const auto& [index, row] : entry->rows)
            if (row.path == path) return &entry->placement;
    }
    return nullptr;
}

}  // namespace velmora::ui
