// The content area's scroll steps against a real Tk canvas with the same
// scroll increment: for every way of scrolling, from many starting points,
// in regions shorter and longer than the window, the view's top lands on
// the same pixel; at every display scaling's increment (20 pixels at 100 %,
// 25, 30 and 40 at 125, 150 and 200 %).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tk_fixture.hpp"
#include "ui/kit/scroll_steps.hpp"

namespace velmora::testing {
namespace {

using ui::ScrollFrame;

class ScrollSteps : public TkTest {
protected:
    // A canvas `window` pixels high over a region `region` pixels high.
    void make_canvas(int window, int region, int increment) {
        call({"toplevel", ".steps"});
        call({"canvas", ".steps.c", "-width", 200, "-height", window, "-highlightthickness", 0, "-bd", 0,
              "-yscrollincrement", increment, "-scrollregion", ui::tk::Obj::list({0, 0, 200, region})});
        call({"pack", ".steps.c"});
        call({"update"});
    }
    int origin() { return static_cast<int>(std::stod(call({".steps.c", "canvasy", 0}))); }
    void TearDown() override {
        if (call({"winfo", "exists", ".steps"}) == "1") call({"destroy", ".steps"});
        TkTest::TearDown();
    }
};

TEST_F(ScrollSteps, LandWhereATkCanvasLands) {
    struct Step {
        const char* kind;
        double amount;
    };
    const std::vector<Step> steps = {
        {"units", 3},  {"units", 3},  {"pages", 1},   {"units", -1},  {"pages", 1},     {"moveto", 1.0},
        {"units", 3},  {"pages", -1}, {"moveto", 0.37}, {"units", -3}, {"moveto", -0.2}, {"pages", 2},
        {"moveto", 1.3}, {"units", -7}, {"pages", -3}, {"moveto", 0.999}, {"units", 1},   {"moveto", 0.0},
    };
    const int windows[] = {577, 600, 613};
    const int regions[] = {300, 590, 601, 1234, 4511, 13999};
    for (int increment : {ui::SCROLL_INCREMENT, 25, 30, 40})
        for (int window : windows) {
            for (int region : regions) {
                SCOPED_TRACE("increment " + std::to_string(increment) + ", window " + std::to_string(window) +
                             ", region " + std::to_string(region));
                make_canvas(window, region, increment);
                ASSERT_EQ(call({"winfo", "height", ".steps.c"}), std::to_string(window));
                ScrollFrame frame{0, window, region, increment};
                for (const Step& step : steps) {
                    const std::string what = std::string(step.kind) + " " + std::to_string(step.amount);
                    if (std::string(step.kind) == "moveto") {
                        call({".steps.c", "yview", "moveto", step.amount});
                        frame.origin = ui::origin_after_moveto(frame, step.amount);
                    } else {
                        const int count = static_cast<int>(step.amount);
                        call({".steps.c", "yview", "scroll", count, step.kind});
                        frame.origin = std::string(step.kind) == "units" ? ui::origin_after_units(frame, count)
                                                                         : ui::origin_after_pages(frame, count);
                    }
                    ASSERT_EQ(frame.origin, origin()) << what;
                }
                call({"destroy", ".steps"});
            }
        }
}

// A view moved off the grid (to keep its rows in place) steps by whole
// increments from where it is, stops at the top without a gap, and an
// absolute jump goes back to the canvas's grid.
TEST(ScrollStepsOffTheGrid, RelativeStepsKeepTheirSize) {
    const struct {
        int origin, units;
        int expected;
    } cases[] = {
        {1007, 3, 1067},  {1007, -3, 947}, {1007, -50, 7},   {1007, -51, 0},  {7, -3, 0},
        {13, -1, 0},      {4993, 3, 5013}, {4987, 1, 5007},  {1019, 0, 1019}, {-13, 1, 7},
    };
    for (const auto& c : cases) {
        const ScrollFrame frame{c.origin, 600, 5600};
        EXPECT_EQ(ui::origin_after_units(frame, c.units), c.expected) << c.origin << " " << c.units;
    }
    EXPECT_EQ(ui::origin_after_pages(ScrollFrame{1007, 600, 5600}, 1), 1547);
    EXPECT_EQ(ui::origin_after_pages(ScrollFrame{1007, 600, 5600}, -2), 0);
    EXPECT_EQ(ui::origin_after_moveto(ScrollFrame{1007, 600, 5600}, 0.5), 2800);
    EXPECT_EQ(ui::origin_after_moveto(ScrollFrame{1007, 600, 5611}, 1.0), 5020);
}

}  // namespace
}  // namespace velmora::testing
