// The launcher at every display scaling: the layout factor taken from the
// display, the main window and its four views, sharp and whole at 100 %,
// 125 %, 150 % and 200 %: the window as many times its 96-dpi size, every
// widget wholly visible (mapped, at its requested size, inside its parent).
#include <cmath>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/backend/kept_replies.hpp"
#include "support/display_scaling.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/app/main_window.hpp"
#include "ui/views/offline_notice.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The factor in use, put back when the test ends.
class KeptFactor {
public:
    KeptFactor() : saved_(ui::display_scale()) {}
    ~KeptFactor() { ui::set_display_scale(saved_); }

private:
    double saved_;
};

TEST(DisplayScale, PxRoundsToTheNearestPixelAndNeverToNothing) {
    const KeptFactor kept;
    const struct {
        double factor;
        int n, expected;
    } cases[] = {
        {1.0, 1060, 1060}, {1.25, 1060, 1325}, {1.5, 1060, 1590}, {2.0, 1060, 2120}, {1.5, 680, 1020},
        {1.25, 240, 300},  {1.5, 9, 14},       {1.25, 1, 1},      {1.5, 1, 2},       {1.75, 6, 11},
        {0.5, 1, 1},       {1.5, -2, -3},      {2.0, 0, 0},       {1.1, 20, 22},
    };
    for (const auto& c : cases) {
        ui::set_display_scale(c.factor);
        EXPECT_EQ(ui::px(c.n), c.expected) << c.factor << " x " << c.n;
    }
    // A factor that is no display's stands for 100 %.
    for (double wrong : {0.0, -1.5, 100.0, std::nan("")}) {
        ui::set_display_scale(wrong);
        EXPECT_EQ(ui::display_scale(), 1.0) << wrong;
    }
}

class DisplayScaleFromTk : public TkTest {
protected:
    void TearDown() override {
        if (saved_) tk()("tk", "scaling", *saved_);
        TkTest::TearDown();
    }
    void keep_scaling() { saved_ = call({"tk", "scaling"}); }
    std::optional<std::string> saved_;
    KeptFactor kept_;
};

// Tk's scaling (pixels per point) as displays set it: the factor is its
// resolution over 96, an X server's slightly-off reading taken as the step
// it is near, a custom scaling between steps kept as it is.
TEST_F(DisplayScaleFromTk, TheFactorFollowsTkScaling) {
    keep_scaling();
    const struct {
        double pixels_per_point;
        double factor;
    } cases[] = {
        {96 / 72.0, 1.0},   {1.3879781420765025, 1.0},                           // Xvfb's default screen: 99.9 dpi
        {120 / 72.0, 1.25}, {144 / 72.0, 1.5},         {1.99803343166175, 1.5},  // Xvfb -dpi 144: 143.9 dpi
        {168 / 72.0, 1.75}, {192 / 72.0, 2.0},         {105.6 / 72.0, 1.1},      // a custom 110 %
    };
    for (const auto& c : cases) {
        tk()("tk", "scaling", c.pixels_per_point);
        // Tk keeps its scaling as the screen's size in whole millimetres:
        // what it gives back is a little off what it was given.
        EXPECT_NEAR(ui::adopt_display_scale(tk()), c.factor, 0.005) << c.pixels_per_point;
        EXPECT_NEAR(ui::display_scale(), c.factor, 0.005);
    }
}

// The platform's reading sets Tk's scaling; none (X11), or a reading no
// display gives, leaves the toolkit's own.
TEST_F(DisplayScaleFromTk, ThePlatformsDpiSetsTkScaling) {
    keep_scaling();
    const auto scaling = [&] { return std::stod(call({"tk", "scaling"})); };
    ui::apply_display_dpi(tk(), 144);
    EXPECT_NEAR(scaling(), 2.0, 0.005);
    ui::apply_display_dpi(tk(), 120);
    EXPECT_NEAR(scaling(), 120 / 72.0, 0.005);
    for (std::optional<int> ignored :
         {std::optional<int>(), std::optional<int>(0), std::optional<int>(-96), std::optional<int>(100000)}) {
        ui::apply_display_dpi(tk(), ignored);
        EXPECT_NEAR(scaling(), 120 / 72.0, 0.005);
    }
}

// Turkish words up to `length` bytes or a little more, different per seed.
std::string long_text(std::size_t length, int seed) {
    static const char* const words[] = {"Kestrava", "Şehir",  "Merkezi",  "Genişletilmiş", "Gece",
                                        "Trafiği",  "Özel",   "Ücretsiz", "Güncellemeler", "İçeren",
                                        "Büyük",    "Otobüs", "Hatları",  "Çağrı",         "Düğümü"};
    std::string text;
    for (std::size_t i = static_cast<std::size_t>(seed); text.size() < length; ++i)
        text += std::string(text.empty() ? "" : " ") + words[i % 15];
    return text;
}

class ScaledWindow : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        // Tk's scaling and the factor come back as they were; the window
        // sets both from the platform's reading.
        scaling_.emplace(tk(), ui::BASE_DPI);
    }
    void TearDown() override {
        if (IsSkipped()) return;
        LauncherWindowTest::TearDown();
        scaling_.reset();
    }
    // The window on a display of `dpi`, as Windows reports it, mapped.
    LauncherTestAccess open_at(int dpi) {
        platform->dpi = dpi;
        LauncherTestAccess w = make_launcher();
        EXPECT_TRUE(pump_until([&] { return call({"winfo", "ismapped", "."}) == "1"; }));
        settle();
        return w;
    }
    void settle() {
        pump_pending();
        if (launcher_) window().content().layout_now();
        call({"update", "idletasks"});
        pump_pending();
    }
    int number(const std::vector<ui::tk::Obj>& words) { return std::stoi(call(words)); }
    // The window is `factor` times its 96-dpi size where the screen has room
    // for that (its height and 72 layout pixels for a panel and the title
    // bar), else fitted to that room; in either case wholly on the screen.
    void expect_window_scaled(double factor) {
        const int screen_width = number({"winfo", "screenwidth", "."});
        const int screen_height = number({"winfo", "screenheight", "."});
        const int width = number({"winfo", "width", "."}), height = number({"winfo", "height", "."});
        EXPECT_NEAR(width, std::min(1060 * factor, double(screen_width)), 1);
        EXPECT_NEAR(height, std::max(680.0, std::min(680 * factor, screen_height - 72 * factor)), 1);
        EXPECT_GE(number({"winfo", "rootx", "."}), 0);
        EXPECT_GE(number({"winfo", "rooty", "."}), 0);
        EXPECT_LE(number({"winfo", "rootx", "."}) + width, screen_width);
        EXPECT_LE(number({"winfo", "rooty", "."}) + height, screen_height);
    }

    std::optional<ScopedScaling> scaling_;
};

// 100, 125, 150 and 200 %: the window, its least size and the sidebar are
// that many times their 96-dpi sizes (the window and its least size fitted
// to a screen too small for that), and the fonts grow with them.
TEST_F(ScaledWindow, TheWindowGrowsWithTheDisplaysScaling) {
    const struct {
        int dpi;
        double factor;
    } cases[] = {{96, 1.0}, {120, 1.25}, {144, 1.5}, {192, 2.0}};
    const int base_font = std::stoi(call({"font", "metrics", ui::tk::font(10).str(), "-linespace"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        LauncherTestAccess w = open_at(c.dpi);
        expect_window_scaled(c.factor);
        const auto least = tk()("wm", "minsize", ".").elements();
        EXPECT_NEAR(std::stoi(least.at(0).str()), std::min(980 * c.factor, double(number({"winfo", "width", "."}))), 1);
        EXPECT_NEAR(std::stoi(least.at(1).str()), std::min(620 * c.factor, double(number({"winfo", "height", "."}))),
                    1);
        EXPECT_NEAR(number({"winfo", "width", w.sidebar().path()}), 240 * c.factor, 1);
        EXPECT_NEAR(number({"winfo", "height", w.top_bar().path()}), 60 * c.factor, 1);
        const int font = std::stoi(call({"font", "metrics", ui::tk::font(10).str(), "-linespace"}));
        EXPECT_NEAR(font, base_font * c.factor, base_font * 0.2);
        launcher_.reset();
        TkTest::TearDown();
        start_afresh();
    }
}

json long_library(std::size_t count) {
    json library = json::array();
    for (std::size_t i = 0; i < count; ++i)
        library.push_back({{"title", long_text(120, static_cast<int>(i))},
                           {"description", long_text(300, static_cast<int>(i) + 3)},
                           {"version", "v" + std::to_string(i) + ".0.0"}});
    return library;
}

json long_packages() {
    json packages = json::array();
    for (int i = 0; i < 6; ++i)
        packages.push_back({{"title", long_text(120, i)},
                            {"description", long_text(300, i + 1)},
                            {"features", {long_text(80, i), long_text(80, i + 2), long_text(80, i + 4)}},
                            {"price", 1299.99}});
    return packages;
}

json long_news() {
    json releases = json::array(), roadmap = json::array();
    for (int i = 0; i < 4; ++i) {
        releases.push_back({{"title", long_text(120, i)},
                            {"version", "v2." + std::to_string(i) + ".0"},
                            {"added_features", {long_text(300, i), long_text(200, i + 1)}}});
        roadmap.push_back({{"title", long_text(150, i + 2)}, {"status", i % 2 ? "Geliştiriliyor" : "Planlandı"}});
    }
    return {{"changelogs", releases}, {"roadmap", roadmap}};
}

// Each view of the window, with the data real users have, at 96 and 144 dpi:
// every widget of the frame (sidebar, top bar) and of every part of the
// content, once scrolled into sight, is wholly visible, and the window is
// 1.5 times as large at 144 dpi.
class ScaledViews : public ScaledWindow, public ::testing::WithParamInterface<std::tuple<const char*, int>> {
protected:
    // Opens the view and draws its data; the backend is out of reach.
    void fill(const std::string& view, LauncherTestAccess& w) {
        if (view == "library") {
            w.game_dir() = "E:\\Oyunlar\\Steam Kütüphanesi Yedek Diski\\steamapps\\common\\The Bus\\Yüklemeler";
            w.library().set_user_library(long_library(12));
            w.library().render_library_items();
        } else if (view == "library unreachable") {
            // the start's fetch failed, nothing was kept
        } else if (view == "store") {
            open("store", w);
            w.store().render_store_items(long_packages());
        } else if (view == "news kept") {
            // A reply kept by an earlier start, shown under the banner.
            const std::string kept = launcher::kept_reply_path(platform->path_style(), kConfig,
                                                               launcher::KeptKind::news);
            launcher::keep_reply(*platform, kept, launcher::KeptKind::news,
                                 {long_news(), static_cast<std::int64_t>(std::time(nullptr)) - 3600}, *out);
            open("news", w);
        } else if (view == "settings") {
            w.game_dir() = "E:\\Oyunlar\\Steam Kütüphanesi Yedek Diski\\steamapps\\common\\The Bus\\Yüklemeler";
            open("settings", w);
        }
        settle();
    }
    void open(const char* tab, LauncherTestAccess& w) {
        call({w.nav_buttons().at(tab).path(), "invoke"});
        pump_until([] { return false; }, 300ms);  // its fetch fails at once
    }
    void expect_wholly_visible(LauncherTestAccess& w) {
        settle();
        const std::string area = w.views_container().path();
        for (const std::string& fault : not_wholly_visible(tk(), ".", {area})) ADD_FAILURE() << fault;
        // The parts of the content, each once it is wholly in sight.
        ui::ScrollingContent& content = w.content();
        content.scroll_to(0);
        settle();
        const ScreenBox sight = screen_box(tk(), area);
        std::set<std::size_t> seen;
        for (int step = 0; step < 500 && seen.size() < content.count(); ++step) {
            for (std::size_t i = 0; i < content.count(); ++i) {
                const std::string part = content.part(i);
                if (seen.count(i) || part.empty() || call({"winfo", "ismapped", part}) != "1") continue;
                const ScreenBox box = screen_box(tk(), part);
                if (box.y < sight.y || box.y + box.h > sight.y + sight.h) continue;
                seen.insert(i);
                SCOPED_TRACE("part " + part);
                EXPECT_TRUE(sight.contains(box));
                EXPECT_GE(box.w, number({"winfo", "reqwidth", part}));
                EXPECT_GE(box.h, number({"winfo", "reqheight", part}));
                for (const std::string& fault : not_wholly_visible(tk(), part)) ADD_FAILURE() << fault;
            }
            if (content.bottom_fraction() >= 1.0) break;
            content.scroll_units(3);
            settle();
        }
        EXPECT_EQ(seen.size(), content.count()) << "parts never wholly in sight";
    }
};

TEST_P(ScaledViews, EveryWidgetIsWhollyVisible) {
    const auto [view, dpi] = GetParam();
    LauncherTestAccess w = open_at(dpi);
    ASSERT_TRUE(wait_for_library_draw());
    fill(view, w);
    ASSERT_GT(w.content().count(), 0u);
    if (std::string(view) == "news kept") {
        EXPECT_EQ(call({children(w.content().part(0)).at(0), "cget", "-text"}).rfind("⚠️", 0), 0u);
    }
    if (std::string(view) == "library unreachable") {
        EXPECT_EQ(call({children(w.content().part(w.content().count() - 1)).at(0), "cget", "-text"}),
                  "Sunucuya ulaşılamadı.");
    }
    expect_window_scaled(dpi / 96.0);
    expect_wholly_visible(w);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledViews,
                         ::testing::Combine(::testing::Values("library", "library unreachable", "store", "news kept",
                                                              "settings"),
                                            ::testing::Values(96, 144, 192)),
                         [](const auto& param_info) {
                             std::string name = std::get<0>(param_info.param);
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name + "_" + std::to_string(std::get<1>(param_info.param));
                         });

}  // namespace
}  // namespace velmora::testing
