// The content area with long lists: rows are built only near the view and
// dropped far from it, heights measured as rows are drawn correct the
// estimates without moving what is shown, the region always ends at the
// last row, and every way of scrolling steps as a Tk canvas with a 20-pixel
// increment steps. Rows here are plain frames with a label of one to four
// lines, so heights differ from row to row.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/launcher_fixture.hpp"
#include "ui/kit/scroll_steps.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using ui::tk::Obj;
using ui::tk::Widget;

// Rows of this many lines, by index: 1 to 4, in no short cycle with the
// window's height.
int lines_of_row(std::size_t index) { return 1 + static_cast<int>((index * 7 + index / 3) % 4); }

class LongList : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        make_launcher();
        ASSERT_TRUE(wait_for_library_draw());
        ASSERT_TRUE(pump_until([&] { return call({"winfo", "ismapped", "."}) == "1"; }));
        content().clear();
    }

    ui::ScrollingContent& content() { return window().content(); }
    std::string canvas() { return window().views_container().path(); }

    // A list of `count` rows; row i reads "Satır i" on its first line.
    // `uniform`: every row one line high.
    void add_rows(std::size_t count, bool uniform = false) {
        content().add_list(count, {ui::Placement::Fill::x, 6, 6}, [this, uniform, built = built_](std::size_t i) {
            ++*built;
            Widget row = Widget::create(tk(), "frame", window().views_container(), {"-bg", ui::BG_CARD});
            std::string text = "Satır " + std::to_string(i);
            for (int line = 1; line < (uniform ? 1 : lines_of_row(i)); ++line) text += "\nsatır devamı";
            Widget::create(tk(), "label", row, {"-text", text, "-font", ui::tk::font(9), "-justify", "left"})
                .pack({"-anchor", "w"});
            return ui::Row{row, {}};
        });
    }
    Widget plain_part(const std::string& text) {
        Widget part = Widget::create(tk(), "label", window().views_container(), {"-text", text});
        return part;
    }
    void settle() {
        pump_pending();
        content().layout_now();
        pump_pending();
    }

    int number(const std::vector<Obj>& words) { return static_cast<int>(std::stod(call(words))); }
    int origin() { return number({canvas(), "canvasy", 0}); }
    bool mapped(const std::string& w) { return call({"winfo", "ismapped", w}) == "1"; }
    int top_of(const std::string& w) { return number({"winfo", "rooty", w}); }
    int bottom_of(const std::string& w) { return top_of(w) + number({"winfo", "height", w}); }
    // Wholly inside the content area's window.
    bool wholly_in_sight(const std::string& w) {
        return mapped(w) && top_of(w) >= top_of(canvas()) && bottom_of(w) <= bottom_of(canvas());
    }
    // The row's index, read from its label.
    std::size_t index_of(const std::string& row) {
        const std::string text = call({children(row).at(0), "cget", "-text"});
        return std::stoul(text.substr(text.find(' ') + 1));
    }
    // The rows wholly in sight, top to bottom, by index.
    std::vector<std::size_t> in_sight() {
        std::vector<std::size_t> shown;
        for (const std::string& part : content().parts())
            if (wholly_in_sight(part)) shown.push_back(index_of(part));
        return shown;
    }
    // Every row in sight directly follows the one before it (gaps of 6 + 6
    // pixels), in order, with its own requested height.
    void expect_rows_touch() {
        const auto parts = content().parts();
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!mapped(parts[i]) || !mapped(parts[i + 1])) continue;
            const std::size_t a = index_of(parts[i]), b = index_of(parts[i + 1]);
            EXPECT_EQ(b, a + 1);
            EXPECT_EQ(top_of(parts[i + 1]), bottom_of(parts[i]) + 12) << "rows " << a << " and " << b;
            EXPECT_EQ(number({"winfo", "height", parts[i]}), number({"winfo", "reqheight", parts[i]}));
        }
    }
    int region_bottom() { return number({"lindex", call({canvas(), "cget", "-scrollregion"}), 3}); }
    // The region ends below the last row by its gap and the margin (or
    // where the view ends, when a whole increment more would pass the end).
    void expect_region_ends_after(const std::string& last) {
        const int end = bottom_of(last) - top_of(canvas()) + origin() + 6 + ui::ScrollingContent::MARGIN_Y;
        EXPECT_EQ(region_bottom(), std::max(end, origin() + number({"winfo", "height", canvas()})));
        EXPECT_LT(region_bottom() - end, ui::SCROLL_INCREMENT);
    }

    std::shared_ptr<std::size_t> built_ = std::make_shared<std::size_t>(0);
};

// However long the list, only the rows near the view have widgets; the last
// row is reached by End and by the scrollbar, and the region ends right
// below it.
TEST_F(LongList, OnlyTheRowsNearTheViewHaveWidgetsAndTheLastIsReached) {
    for (std::size_t count : {std::size_t{2000}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        content().clear();
        *built_ = 0;
        add_rows(count);
        // The first rows are there at once.
        EXPECT_EQ(content().count(), count);
        ASSERT_FALSE(content().part(0).empty());
        EXPECT_TRUE(wholly_in_sight(content().part(0)) || (settle(), wholly_in_sight(content().part(0))));
        settle();
        const std::size_t at_top = content().parts().size();
        EXPECT_LE(at_top, 60u);
        EXPECT_EQ(call({"llength", call({"winfo", "children", canvas()})}), std::to_string(at_top));

        call({"focus", "-force", "."});
        call({"event", "generate", ".", "<End>"});
        pump_pending();
        const std::string last = content().part(count - 1);
        ASSERT_FALSE(last.empty());
        EXPECT_TRUE(wholly_in_sight(last));
        EXPECT_EQ(index_of(content().parts().back()), count - 1);
        EXPECT_EQ(content().bottom_fraction(), 1.0);
        EXPECT_EQ(std::stod(tk()(content().scrollbar().path(), "get").elements().at(1).str()), 1.0);
        expect_region_ends_after(last);
        EXPECT_TRUE(content().part(0).empty());
        EXPECT_LE(content().parts().size(), 60u);
        expect_rows_touch();

        // Paging through a stretch builds rows as it goes and drops those
        // left behind.
        for (int page = 0; page < 30; ++page) content().scroll_pages(-1);
        EXPECT_LE(content().parts().size(), 60u);
        EXPECT_LE(*built_, 1000u);
        expect_rows_touch();

        // Dragging the scrollbar to the middle shows rows from the middle.
        const std::string bar_command = call({content().scrollbar().path(), "cget", "-command"});
        tk().call({bar_command, "moveto", 0.5});
        pump_pending();
        const auto middle = in_sight();
        ASSERT_FALSE(middle.empty());
        EXPECT_NEAR(static_cast<double>(middle.front()), count / 2.0, count * 0.05);

        call({"event", "generate", ".", "<Home>"});
        pump_pending();
        EXPECT_EQ(in_sight().front(), 0u);
        EXPECT_EQ(content().top_fraction(), 0.0);
    }
}

// A measured height that differs from the estimate moves the rows below it
// and the view with them: scrolling up from the end, wheel notch by wheel
// notch, every row in sight moves down by exactly the notch (less only on
// reaching the top), rows always touch, and at the top the first row sits
// at the top margin.
TEST_F(LongList, MeasuredHeightsNeverMoveWhatIsShown) {
    add_rows(600);
    settle();
    content().scroll_to(1.0);
    settle();
    for (int step = 0; step < 3000 && content().top_fraction() > 0.0; ++step) {
        const auto before = content().parts();
        std::vector<int> tops;
        for (const std::string& part : before) tops.push_back(mapped(part) ? top_of(part) : -1);
        content().scroll_units(-3);
        call({"update", "idletasks"});  // the canvas moves its windows when it redraws
        int moved = -1;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (tops[i] < 0 || call({"winfo", "exists", before[i]}) != "1" || !mapped(before[i])) continue;
            if (moved < 0) moved = top_of(before[i]) - tops[i];
            ASSERT_EQ(top_of(before[i]) - tops[i], moved) << "row " << index_of(before[i]) << ", step " << step;
        }
        if (origin() > 0) ASSERT_EQ(moved, 3 * ui::SCROLL_INCREMENT) << "step " << step;
        else ASSERT_TRUE(moved > 0 && moved <= 3 * ui::SCROLL_INCREMENT) << moved;
        if (step % 50 == 0) expect_rows_touch();
    }
    EXPECT_EQ(origin(), 0);
    const std::string first = content().part(0);
    EXPECT_EQ(top_of(first) - top_of(canvas()), ui::ScrollingContent::MARGIN_Y + 6);
    expect_rows_touch();
    content().scroll_to(1.0);
    settle();
    expect_region_ends_after(content().part(599));
}

// The keys, the wheel, the scrollbar's arrows and trough, and the calls of
// the area itself move the view as a Tk canvas with a 20-pixel increment
// and the same region moves (the area's own canvas did so before lists had
// rows without widgets).
TEST_F(LongList, EveryStepIsACanvasStep) {
    add_rows(120, true);
    settle();
    const int window_height = number({"winfo", "height", canvas()});
    const int region = region_bottom();
    ASSERT_GT(region, 3 * window_height);
    call({"toplevel", ".reference"});
    call({"canvas", ".reference.c", "-width", 100, "-height", window_height, "-highlightthickness", 0, "-bd", 0,
          "-yscrollincrement", ui::SCROLL_INCREMENT, "-scrollregion", Obj::list({0, 0, 100, region})});
    call({"pack", ".reference.c"});
    call({"update"});
    ASSERT_EQ(number({"winfo", "height", ".reference.c"}), window_height);
    const auto reference = [&] { return number({".reference.c", "canvasy", 0}); };

    call({"focus", "-force", "."});
    const auto key = [&](const char* which) {
        call({"event", "generate", ".", which});
        pump_pending();
    };
    const auto wheel = [&](const char* event, int delta) {
        const std::string row = content().parts().front();
        const int x = number({"winfo", "rootx", row}) + 3, y = std::max(top_of(row), top_of(canvas())) + 3;
        std::vector<Obj> words{"event", "generate", row, event, "-rootx", x, "-rooty", y, "-x", 3, "-y", 3};
        if (delta != 0) words.insert(words.end(), {"-delta", delta});
        tk().call(words);
        pump_pending();
    };
    const std::string bar = call({content().scrollbar().path(), "cget", "-command"});
    const struct {
        const char* what;
        std::function<void()> on_area;
        std::vector<Obj> on_reference;  // yview arguments
    } steps[] = {
        {"wheel down", [&] { wheel("<Button-5>", 0); }, {"scroll", 3, "units"}},
        {"Page Down", [&] { key("<Next>"); }, {"scroll", 1, "pages"}},
        {"Windows wheel, two notches down", [&] { wheel("<MouseWheel>", -240); }, {"scroll", 6, "units"}},
        {"arrow down", [&] { tk().call({bar, "scroll", 1, "units"}); }, {"scroll", 1, "units"}},
        {"Page Down", [&] { key("<Next>"); }, {"scroll", 1, "pages"}},
        {"wheel up", [&] { wheel("<Button-4>", 0); }, {"scroll", -3, "units"}},
        {"drag", [&] { tk().call({bar, "moveto", 0.4137}); }, {"moveto", 0.4137}},
        {"Page Up", [&] { key("<Prior>"); }, {"scroll", -1, "pages"}},
        {"End", [&] { key("<End>"); }, {"moveto", 1}},
        {"wheel down at the end", [&] { wheel("<Button-5>", 0); }, {"scroll", 3, "units"}},
        {"Page Up", [&] { key("<Prior>"); }, {"scroll", -1, "pages"}},
        {"trough above", [&] { tk().call({bar, "scroll", -1, "pages"}); }, {"scroll", -1, "pages"}},
        {"units", [&] { content().scroll_units(-5); }, {"scroll", -5, "units"}},
        {"Home", [&] { key("<Home>"); }, {"moveto", 0}},
        {"wheel up at the top", [&] { wheel("<Button-4>", 0); }, {"scroll", -3, "units"}},
    };
    for (const auto& step : steps) {
        step.on_area();
        std::vector<Obj> words{".reference.c", "yview"};
        words.insert(words.end(), step.on_reference.begin(), step.on_reference.end());
        tk().call(words);
        EXPECT_EQ(origin(), reference()) << step.what;
        EXPECT_EQ(region_bottom(), std::max(region, origin() + window_height)) << step.what;
    }
    call({"destroy", ".reference"});
}

// Ordinary parts before and after a list keep their places: the header at
// the top, the footer below the last row, reached by End.
TEST_F(LongList, OrdinaryPartsStandBeforeAndAfterTheList) {
    const Widget header = plain_part("Başlık");
    content().add(header, {ui::Placement::Fill::x, 0, 16});
    add_rows(1000);
    const Widget footer = plain_part("Yol haritası");
    content().add(footer, {ui::Placement::Fill::x, 10, 0});
    settle();
    EXPECT_EQ(content().count(), 1002u);
    EXPECT_EQ(content().part(0), header.path());
    EXPECT_EQ(content().part(1001), footer.path());
    EXPECT_EQ(content().parts().front(), header.path());
    EXPECT_EQ(content().placement_option(footer.path(), "-pady"), "10 0");
    EXPECT_EQ(top_of(content().part(1)), bottom_of(header.path()) + 16 + 6);

    content().scroll_to(1.0);
    settle();
    EXPECT_TRUE(wholly_in_sight(footer.path()));
    const std::string last = content().part(1000);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(top_of(footer.path()), bottom_of(last) + 6 + 10);
    EXPECT_TRUE(content().part(1).empty());
    EXPECT_TRUE(call({"winfo", "exists", header.path()}) == "1");  // ordinary parts stay, out of sight
    EXPECT_FALSE(mapped(header.path()));
}

// Clearing destroys the rows and lets go of the builder and whatever it holds.
TEST_F(LongList, ClearingDropsTheRowsAndTheBuilder) {
    auto held = std::make_shared<int>(0);
    content().add_list(50000, {ui::Placement::Fill::x, 6, 6}, [this, held](std::size_t) {
        return ui::Row{Widget::create(tk(), "frame", window().views_container(), {"-height", 40}), {}};
    });
    settle();
    EXPECT_GT(content().parts().size(), 0u);
    EXPECT_GT(held.use_count(), 1);
    content().clear();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_TRUE(children(canvas()).empty());
    EXPECT_EQ(content().count(), 0u);
    EXPECT_EQ(call({canvas(), "find", "all"}), "");
}

// A new width re-wraps the rows: the row at the top of the view stays there.
TEST_F(LongList, ANewWidthKeepsTheRowAtTheTop) {
    content().add_list(3000, {ui::Placement::Fill::x, 6, 6}, [this](std::size_t i) {
        Widget row = Widget::create(tk(), "frame", window().views_container());
        Widget label = Widget::create(tk(), "label", row, {"-text", "Satır " + std::to_string(i), "-anchor", "w"});
        label.pack({"-fill", "x"});
        // Wraps at the width it gets: narrower, more lines.
        Widget text = Widget::create(tk(), "label", row, {"-text", std::string(300, 'k'), "-justify", "left"});
        text.pack({"-anchor", "w"});
        return ui::Row{row, [text](int width) { text.configure({"-wraplength", std::max(50, width - 10)}); }};
    });
    settle();
    content().scroll_to(0.6);
    settle();
    const std::size_t shown = in_sight().front();
    const std::string geometry = call({"wm", "geometry", "."});
    call({"wm", "geometry", ".", "1300x680"});
    ASSERT_TRUE(pump_until([&] { return number({"winfo", "width", "."}) == 1300; }));
    settle();
    EXPECT_EQ(in_sight().front(), shown);
    expect_rows_touch();
    call({"wm", "geometry", ".", "1060x680"});
    ASSERT_TRUE(pump_until([&] { return number({"winfo", "width", "."}) == 1060; }));
    settle();
    EXPECT_EQ(in_sight().front(), shown);
    expect_rows_touch();
    call({"wm", "geometry", ".", geometry});
}

}  // namespace
}  // namespace velmora::testing
