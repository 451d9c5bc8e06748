/*
 * Draws the progress bar on a real Tk canvas and compares what the canvas holds with hand-computed
 * shapes. The fixture's reader turns each canvas item into a plain record, and small builders give
 * the expected lists for an empty, a partly filled and a full bar. The tests set a level or
 * colour, read the canvas back and compare whole lists, so a missing, extra or misplaced shape
 * fails.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tk_fixture.hpp"
#include "ui/update/progress_bar.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using ui::ModernProgressBar;

// One canvas item as drawn: its kind, its box, its fill and, for arcs, the angles.
struct Item {
    std::string type;
    std::vector<int> box;
    std::string fill;
    int start = 0;
    int extent = 0;
    // Compares the angles too. Rectangles leave them at 0 on both sides, so they only matter for
    // arcs.
    bool operator==(const Item&) const = default;
};

// GoogleTest picks this up to print items when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Item& item) {
    os << item.type << " [";
    for (int v : item.box) os << v << " ";
    os << "] " << item.fill;
    if (item.type == "arc") os << " start " << item.start << " extent " << item.extent;
    return os;
}

class ProgressBar : public TkTest {
protected:
    std::vector<Item> items(const ModernProgressBar& bar) {
        std::vector<Item> drawn;
        // Tk lists items from the bottom of the stacking order up, so comparing lists also checks
        // that the fill lies above the track.
        for (const ui::tk::Obj& id : tk()(bar.path(), "find", "all").elements()) {
            Item item;
            item.type = call({bar.path(), "type", id});
            // Tk reports coordinates as floating-point text; rounding gives whole pixels to
            // compare.
            for (const ui::tk::Obj& c : tk()(bar.path(), "coords", id).elements())
                item.box.push_back(static_cast<int>(std::lround(std::stod(c.str()))));
            item.fill = call({bar.path(), "itemcget", id, "-fill"});
            EXPECT_EQ(call({bar.path(), "itemcget", id, "-outline"}), "") << item;
            // Only arcs have a style and angles; asking a rectangle for them is a Tk error.
            if (item.type == "arc") {
                EXPECT_EQ(call({bar.path(), "itemcget", id, "-style"}), "pieslice") << item;
                item.start = static_cast<int>(std::stod(call({bar.path(), "itemcget", id, "-start"})));
                item.extent = static_cast<int>(std::stod(call({bar.path(), "itemcget", id, "-extent"})));
            }
            drawn.push_back(item);
        }
        return drawn;
    }
};

constexpr const char* TRACK = "#e2e8f0";
constexpr const char* FILL = "#f59e0b";

// The dialog's bar: 480 by 9, r = 4.
std::vector<Item> track() {
    // Tk counts angles counter-clockwise from three o'clock: 90 plus 180 is the left half of a
    // disc, 270 plus 180 the right half. Each box is 9 wide, so the right one starts at 480 - 9 =
    // 471.
    return {{"arc", {0, 0, 9, 9}, TRACK, 90, 180},
            {"arc", {471, 0, 480, 9}, TRACK, 270, 180},
            {"rectangle", {4, 0, 476, 9}, TRACK}};
}
// `fill` is the x of the fill's right edge in pixels, not a width or a percentage: 50 % of 480
// gives 240.
std::vector<Item> track_and_fill(int fill) {
    std::vector<Item> drawn = track();
    drawn.push_back({"arc", {0, 0, 9, 9}, FILL, 90, 180});
    drawn.push_back({"rectangle", {4, 0, fill, 9}, FILL});
    return drawn;
}
std::vector<Item> full() {
    std::vector<Item> drawn = track();
    drawn.push_back({"arc", {0, 0, 9, 9}, FILL, 90, 180});
    drawn.push_back({"arc", {471, 0, 480, 9}, FILL, 270, 180});
    drawn.push_back({"rectangle", {4, 0, 476, 9}, FILL});
    return drawn;
}

TEST_F(ProgressBar, CanvasOptionsFieldsAndFirstDrawing) {
    ModernProgressBar bar(tk(), ui::tk::Widget::root(tk()), 480, 9, TRACK, FILL, {"-cursor", "watch"});
    EXPECT_EQ(call({"winfo", "class", bar.path()}), "Canvas");
    EXPECT_EQ(bar.cget("-width"), "480");
    EXPECT_EQ(bar.cget("-height"), "9");
    EXPECT_EQ(bar.cget("-bg"), ui::BG_CARD);
    EXPECT_EQ(bar.cget("-highlightthickness"), "0");
    EXPECT_EQ(bar.cget("-bd"), "0");
    EXPECT_EQ(bar.cget("-cursor"), "watch");
    EXPECT_EQ(bar.bar_width, 480);
    EXPECT_EQ(bar.bar_height, 9);
    EXPECT_EQ(bar.percent, 0.0);
    // The track must be there before any progress is set.
    EXPECT_EQ(items(bar), track());

    ModernProgressBar defaults(tk(), ui::tk::Widget::root(tk()));
    EXPECT_EQ(defaults.bar_width, 480);
    EXPECT_EQ(defaults.bar_height, 10);
    EXPECT_EQ(defaults.bg_color, TRACK);
    EXPECT_EQ(defaults.fill_color, ui::ACCENT_AMBER);
}

TEST_F(ProgressBar, GeometryOfEachLevel) {
    const struct {
        double percent;
        double stored;
        std::vector<Item> drawn;
    } cases[] = {
        {0, 0, track()},
        {0.5, 0.5, track_and_fill(9)},     // raised to the bar's height
        {1.875, 1.875, track_and_fill(9)},
        {10, 10, track_and_fill(48)},
        {50, 50, track_and_fill(240)},
        {99.0, 99.0, track_and_fill(475)},  // still a square right end
        {99.17, 99.17, full()},             // 476 = w - r: both ends rounded
        {100, 100, full()},
        {-20, 0, track()},                  // clamped
        {250, 100, full()},
        {std::numeric_limits<double>::quiet_NaN(), 0, track()},
    };
    // One bar serves all cases, so every redraw must also remove the previous shapes: going from
    // 100 to -20 leaves three items of six.
    ModernProgressBar bar(tk(), ui::tk::Widget::root(tk()), 480, 9, TRACK, FILL);
    for (const auto& c : cases) {
        bar.set_progress(c.percent);
        EXPECT_EQ(bar.percent, c.stored) << c.percent;
        EXPECT_EQ(items(bar), c.drawn) << c.percent;
    }
}

TEST_F(ProgressBar, ColourStaysUntilChangedAndStretchingKeepsTheSize) {
    auto window = ui::tk::Widget::create(tk(), "toplevel", ui::tk::Widget::root(tk()));
    tk()("wm", "geometry", window.path(), "600x100");
    ModernProgressBar bar(tk(), window, 200, 10, TRACK, FILL);
    bar.pack({"-fill", "x"});
    pump_until([&] { return call({"winfo", "width", bar.path()}) == "600"; });

    bar.set_progress(50, ui::ACCENT_GREEN);
    // Without a colour argument the green from the call before has to stay.
    bar.set_progress(60);
    bar.set_progress(60, "");
    EXPECT_EQ(bar.fill_color, ui::ACCENT_GREEN);
    const std::vector<Item> drawn = items(bar);
    // Stops the test here on a wrong count, since the lines below index into the list. Five is
    // three track items plus the fill's left arc and rectangle.
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[1].box, (std::vector<int>{190, 0, 200, 10}));  // drawn at 200 px, not 600
    // Height 10 gives r = 5, and 60 % of 200 pixels ends the fill at 120.
    EXPECT_EQ(drawn[4], (Item{"rectangle", {5, 0, 120, 10}, ui::ACCENT_GREEN}));
}

}  // namespace
}  // namespace velmora::testing
