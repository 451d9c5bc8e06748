// The main window under the data real users have: long Turkish titles and
// descriptions, a long install path, dozens to thousands of records, late
// replies. What counts is what is on screen: every button, price and badge
// wholly visible (mapped, at its requested size, inside its card and the
// window), every card reachable by scrolling.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Turkish words up to `length` bytes or a little more, different per seed.
std::string long_text(std::size_t length, int seed) {
    static const char* const words[] = {"Kestrava",  "Şehir",     "Merkezi",  "Genişletilmiş", "Gece",
                                        "Trafiği",   "Özel",      "Ücretsiz", "Güncellemeler", "İçeren",
                                        "Büyük",     "Otobüs",    "Hatları",  "Çağrı",         "Düğümü",
                                        "Sahil",     "Bölgesi",   "ZENTA",    "Durakları",     "Yolculuk"};
    std::string text;
    for (std::size_t i = static_cast<std::size_t>(seed); text.size() < length; ++i)
        text += std::string(text.empty() ? "" : " ") + words[i % 20];
    return text;
}

struct Rect {
    int x, y, w, h;
    bool contains(const Rect& o) const { return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
};

class RealData : public LauncherWindowTest {
protected:
    LauncherTestAccess open() {
        LauncherTestAccess w = make_launcher();
        EXPECT_TRUE(wait_for_library_draw());
        EXPECT_TRUE(pump_until([&] { return call({"winfo", "ismapped", "."}) == "1"; }));
        return w;
    }
    void settle() {
        pump_pending();
        window().content().layout_now();
        call({"update", "idletasks"});
        pump_pending();
    }
    int number(const std::vector<ui::tk::Obj>& words) { return std::stoi(call(words)); }
    Rect rect(const std::string& w) {
        return {number({"winfo", "rootx", w}), number({"winfo", "rooty", w}), number({"winfo", "width", w}),
                number({"winfo", "height", w})};
    }
    bool mapped(const std::string& w) { return call({"winfo", "ismapped", w}) == "1"; }

    // Mapped, at least at its requested size, inside `card`, the content
    // area and the window.
    void expect_wholly_on_screen(const std::string& widget, const std::string& card) {
        SCOPED_TRACE(widget + " (" + call({widget, "cget", "-text"}) + ")");
        ASSERT_TRUE(mapped(widget));
        EXPECT_GE(number({"winfo", "width", widget}), number({"winfo", "reqwidth", widget}));
        EXPECT_GE(number({"winfo", "height", widget}), number({"winfo", "reqheight", widget}));
        const Rect r = rect(widget);
        EXPECT_TRUE(rect(card).contains(r));
        EXPECT_TRUE(rect(window().views_container().path()).contains(r));
        EXPECT_TRUE(rect(".").contains(r));
    }

    // Scrolls from the top to the bottom in wheel-sized steps and runs `check`
    // on every part while it is wholly in sight; every part must be seen so.
    // (A long list has widgets only near the view: its cards are reached
    // as they come.)
    void scroll_through(const std::function<void(const std::string&)>& check) {
        ui::ScrollingContent& content = window().content();
        content.scroll_to(0);
        settle();
        const Rect area = rect(window().views_container().path());
        std::set<std::size_t> seen;
        for (int step = 0; step < 2000; ++step) {
            for (std::size_t i = 0; i < content.count(); ++i) {
                const std::string part = content.part(i);
                if (seen.count(i) || part.empty() || !mapped(part) || !area.contains(rect(part))) continue;
                seen.insert(i);
                check(part);
            }
            const auto view = tk()(window().views_container().path(), "yview").elements();
            if (std::stod(view.at(1).str()) >= 1.0) break;
            content.scroll_units(3);
            settle();
        }
        EXPECT_EQ(seen.size(), content.count()) << "parts never wholly in sight";
    }

    json ugly_library(std::size_t count) {
        json library = json::array();
        for (std::size_t i = 0; i < count; ++i) {
            // Appended, not "v" + std::string: GCC 12 at -O3 reports a false
            // overlapping copy (-Wrestrict) for inserting into a temporary.
            std::string version = "v";
            version += std::to_string(i);
            version += ".0.0";
            library.push_back({{"title", long_text(120, static_cast<int>(i))},
                               {"description", long_text(300, static_cast<int>(i) + 3)},
                               {"version", version}});
        }
        return library;
    }
    void show_library(const json& library) {
        window().library().set_user_library(library);
        window().library().render_library_items();
    }
    // Waits until `count` parts are drawn (big lists are drawn in slices).
    bool wait_for_parts(std::size_t count, std::chrono::milliseconds limit = 10s) {
        return pump_until([&] { return window().content().count() == count; }, limit);
    }
    int lines_of(const std::string& label) {
        const std::string text = call({label, "cget", "-text"});
        return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
};

// 111 bytes.
const std::string kLongPath =
    "E:\\Oyunlar\\Steam Kütüphanesi Yedek Diski\\steamapps\\common\\The Bus\\Yüklemeler ve Yamalar\\Son Sürüm "
    "Kopyası";

TEST_F(RealData, LongLibraryKeepsEveryButtonWhollyVisibleAndScrollsToTheLastCard) {
    LauncherTestAccess w = open();
    w.game_dir() = kLongPath;
    ASSERT_GE(w.game_dir()->size(), 110u);
    show_library(ugly_library(30));
    ASSERT_TRUE(wait_for_parts(31));
    settle();
    EXPECT_TRUE(w.content().scrollbar_shown());
    EXPECT_TRUE(mapped(w.content().scrollbar().path()));

    const std::string hero = w.content().parts().front();
    scroll_through([&](const std::string& part) {
        if (part == hero) {
            const auto parts = children(hero);  // the start button, then the texts
            expect_wholly_on_screen(parts.at(0), hero);
            const std::string status = children(parts.at(1)).at(1);
            const std::string shown = call({status, "cget", "-text"});
            EXPECT_NE(shown.find("E:\\Oyunlar\\…\\"), std::string::npos) << shown;
            EXPECT_NE(shown.find("\\Son Sürüm Kopyası"), std::string::npos) << shown;
            expect_wholly_on_screen(status, hero);
            return;
        }
        const auto sides = children(part);  // buttons, then texts
        for (const std::string& button : children(sides.at(0))) expect_wholly_on_screen(button, part);
        const auto texts = children(sides.at(1));
        EXPECT_LE(lines_of(texts.at(0)), 2);
        EXPECT_LE(lines_of(texts.at(1)), 3);
        EXPECT_NE(call({texts.at(1), "cget", "-text"}).find("…"), std::string::npos);
        expect_wholly_on_screen(children(texts.at(2)).at(0), part);  // the version tag
    });
}

TEST_F(RealData, LongStoreKeepsEveryPriceAndPurchaseButtonWhollyVisible) {
    LauncherTestAccess w = open();
    json packages = json::array();
    for (int i = 0; i < 12; ++i)
        packages.push_back({{"title", long_text(120, i)},
                            {"description", long_text(300, i + 1)},
                            {"features", {long_text(80, i), long_text(80, i + 2), long_text(80, i + 4)}},
                            {"price", 1299.99}});
    w.store().render_store_items(packages);
    ASSERT_TRUE(wait_for_parts(12));
    scroll_through([&](const std::string& card) {
        const auto sides = children(card);  // price column, then texts
        const auto right = children(sides.at(0));
        EXPECT_EQ(call({right.at(0), "cget", "-text"}), "1299.99 ₺");
        for (const std::string& fixed : right) expect_wholly_on_screen(fixed, card);
        EXPECT_LE(lines_of(children(sides.at(1)).at(0)), 2);
        EXPECT_LE(lines_of(children(sides.at(1)).at(1)), 3);
    });
}

TEST_F(RealData, LongReleaseNotesKeepEveryVersionBadgeWhollyVisible) {
    LauncherTestAccess w = open();
    json releases = json::array();
    for (int i = 0; i < 5; ++i)
        releases.push_back({{"title", long_text(120, i)},
                            {"version", "v2." + std::to_string(i) + ".0"},
                            {"added_features", {long_text(300, i), long_text(300, i + 1)}}});
    w.news().render_news_items(releases, json::array());
    ASSERT_TRUE(wait_for_parts(5));
    scroll_through([&](const std::string& card) {
        const auto header = children(children(card).at(0));  // badge, then title
        expect_wholly_on_screen(header.at(0), card);
        EXPECT_LE(lines_of(header.at(1)), 2);
    });
}

// The full text of a shortened title comes up as a tooltip on hover.
TEST_F(RealData, ShortenedTextShowsWholeInATooltip) {
    LauncherTestAccess w = open();
    show_library(ugly_library(1));
    ASSERT_TRUE(wait_for_parts(2));
    settle();
    const std::string title = children(children(w.content().parts().at(1)).at(1)).at(0);
    const auto toplevels = [&] {
        std::vector<std::string> tops;
        for (const std::string& child : children("."))
            if (class_of(child) == "Toplevel") tops.push_back(child);
        return tops;
    };
    ASSERT_TRUE(toplevels().empty());
    call({"event", "generate", title, "<Enter>"});
    ASSERT_TRUE(pump_until([&] { return toplevels().size() == 1; }, 3s));
    const std::string tip = children(toplevels().front()).at(0);
    EXPECT_EQ(call({tip, "cget", "-text"}), long_text(120, 0));
    call({"event", "generate", title, "<Leave>"});
    pump_pending();
    EXPECT_TRUE(toplevels().empty());

    // The pointer stays still while the view goes (another view opened, a
    // new reply drawn): no Leave comes, and the tooltip goes with the card.
    call({"event", "generate", title, "<Enter>"});
    ASSERT_TRUE(pump_until([&] { return toplevels().size() == 1; }, 3s));
    w.window().show_view("store");
    pump_pending();
    EXPECT_TRUE(toplevels().empty());
    // The same for one still waiting for its delay.
    w.window().show_view("library");
    pump_until([] { return false; }, 300ms);  // its fetch fails at once
    show_library(ugly_library(1));
    ASSERT_TRUE(wait_for_parts(2));
    settle();
    const std::string again = children(children(w.content().parts().at(1)).at(1)).at(0);
    call({"event", "generate", again, "<Enter>"});
    w.window().show_view("news");
    pump_until([] { return false; }, 1500ms);
    EXPECT_TRUE(toplevels().empty());
}

// Ordinary data: nothing shortened, no scrollbar, nothing moves.
TEST_F(RealData, OrdinaryDataNeitherShortensNorScrolls) {
    LauncherTestAccess w = open();
    w.game_dir() = "D:\\SteamLibrary\\steamapps\\common\\The Bus";
    show_library(json::array({{{"title", "Kestrava Harita Modu"}, {"description", "1:1 Ölçekli Kestrava ZENTA Hatları"}}}));
    ASSERT_TRUE(wait_for_parts(2));
    settle();
    EXPECT_FALSE(w.content().scrollbar_shown());
    EXPECT_EQ(call({"winfo", "manager", w.content().scrollbar().path()}), "");
    const auto texts = children(children(w.content().parts().at(1)).at(1));
    EXPECT_EQ(call({texts.at(0), "cget", "-text"}), "Kestrava Harita Modu");
    EXPECT_EQ(call({texts.at(1), "cget", "-text"}), "1:1 Ölçekli Kestrava ZENTA Hatları");
    const std::string status = children(children(w.content().parts().at(0)).at(1)).at(1);
    EXPECT_EQ(call({status, "cget", "-text"}), "Kurulum: D:\\SteamLibrary\\steamapps\\common\\The Bus");
    w.content().scroll_units(10);
    settle();
    EXPECT_EQ(w.content().top_fraction(), 0.0);
}

// The wheel over any card, Page Down/Up, End and Home scroll the content;
// opening a view starts at the top.
TEST_F(RealData, WheelAndKeysScrollAndAViewOpensAtTheTop) {
    LauncherTestAccess w = open();
    show_library(ugly_library(30));
    ASSERT_TRUE(wait_for_parts(31));
    settle();
    const std::string card = w.content().parts().at(1);
    const std::string title = children(children(card).at(1)).at(0);
    const Rect at = rect(title);
    const auto wheel = [&](const char* event, std::vector<ui::tk::Obj> more = {}) {
        std::vector<ui::tk::Obj> words{"event", "generate", title, event, "-rootx", at.x + 3, "-rooty", at.y + 3,
                                       "-x", 3, "-y", 3};
        words.insert(words.end(), more.begin(), more.end());
        tk().call(words);
        pump_pending();
    };
    wheel("<Button-5>");
    const double after_down = w.content().top_fraction();
    EXPECT_GT(after_down, 0.0);
    wheel("<Button-4>");
    EXPECT_EQ(w.content().top_fraction(), 0.0);
    wheel("<MouseWheel>", {"-delta", -120});
    EXPECT_DOUBLE_EQ(w.content().top_fraction(), after_down);
    wheel("<MouseWheel>", {"-delta", 120});
    EXPECT_EQ(w.content().top_fraction(), 0.0);

    call({"focus", "-force", "."});
    pump_pending();
    const auto key = [&](const char* which) {
        call({"event", "generate", ".", which});
        pump_pending();
        return w.content().top_fraction();
    };
    const double page = key("<Next>");
    EXPECT_GT(page, after_down);
    EXPECT_EQ(key("<Prior>"), 0.0);
    const auto view = [&] { return std::stod(tk()(w.views_container().path(), "yview").elements().at(1).str()); };
    key("<End>");
    EXPECT_EQ(view(), 1.0);
    EXPECT_EQ(key("<Home>"), 0.0);

    key("<End>");
    call({w.nav_buttons().at("settings").path(), "invoke"});
    settle();
    EXPECT_EQ(w.content().top_fraction(), 0.0);
    EXPECT_FALSE(w.content().scrollbar_shown());
}

// Hundreds of records: only the cards near the view are built, so the
// window keeps answering, and every record gets its card when the view
// comes to it, the last one reachable at the bottom. (The pauses while
// drawing 2,000 and 100,000 are render_bench's figures.)
TEST_F(RealData, HundredsOfRecordsAreAllDrawnAndTheLastIsReachable) {
    LauncherTestAccess w = open();
    show_library(ugly_library(400));
    EXPECT_LT(w.content().parts().size(), 401u);  // not all at once
    // No single step of the event loop builds more than a small share of
    // the cards.
    std::size_t most_in_one_step = w.content().parts().size();
    for (int idle = 0; idle < 20;) {
        const std::size_t before = w.content().parts().size();
        idle = Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) ? 0 : idle + 1;
        const std::size_t after = w.content().parts().size();
        if (after > before) most_in_one_step = std::max(most_in_one_step, after - before);
    }
    ASSERT_EQ(w.content().count(), 401u);
    EXPECT_LT(most_in_one_step, 100u);
    settle();
    w.content().scroll_to(1.0);
    settle();
    const std::string last = w.content().parts().back();
    EXPECT_EQ(last, w.content().part(400));
    EXPECT_TRUE(mapped(last));
    EXPECT_TRUE(rect(w.views_container().path()).contains(rect(last)));
    expect_wholly_on_screen(children(children(last).at(0)).at(1), last);
    // Cards far out of sight are not mapped (they have no widget at all).
    const std::string first = w.content().part(1);
    EXPECT_TRUE(first.empty() || !mapped(first));
}

// A library reply that arrives after the user opened the store is dropped:
// the store's title, marking and cards stay.
TEST_F(RealData, ALateLibraryReplyLeavesAnOpenStoreUntouched) {
    DemoBackend demo;
    *backend = demo.config();
    demo::Fault slow;
    slow.kind = demo::Fault::Kind::trickle;
    slow.cut_after = 40;
    slow.interval = 100ms;
    demo.server().set_fault("/api/launcher/library", slow);
    LauncherTestAccess w = make_launcher();
    call({w.nav_buttons().at("store").path(), "invoke"});
    ASSERT_TRUE(pump_until([&] { return w.content().parts().size() == 3; }));  // the demo's three packages
    const std::vector<std::string> store = w.content().parts();

    // The library's reply trickles in over a few seconds; give it time.
    const auto start = std::chrono::steady_clock::now();
    pump_until([&] { return std::chrono::steady_clock::now() - start > 4s; }, 6s);
    std::size_t library_requests = 0;
    for (const auto& r : demo.server().requests()) library_requests += r.path == "/api/launcher/library";
    // Leaving the library aborts its fetch, which may not have asked yet.
    EXPECT_LE(library_requests, 1u);
    EXPECT_EQ(demo.server().replies_under_way("/api/launcher/library"), 0u);
    EXPECT_EQ(w.content().parts(), store);
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Velmora Mod Mağazası");
    EXPECT_EQ(w.nav_buttons().at("store").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_TRUE(w.user_library().empty());
}

TEST_F(RealData, FittingTexts) {
    ui::tk::Obj font = ui::tk::font(9);
    const std::string sentence = long_text(300, 0);
    const int width = 300;
    const std::string fitted = ui::fit_lines(tk(), font, sentence, width, 3);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = fitted.find('\n', start);
        lines.push_back(fitted.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_LE(std::stoi(call({"font", "measure", font.str(), line})), width) << line;
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "…");
    // The lines are the text's own words, in order.
    EXPECT_EQ(sentence.rfind(lines[0] + " " + lines[1], 0), 0u);

    EXPECT_EQ(ui::fit_lines(tk(), font, "Kısa başlık", width, 2), "Kısa başlık");
    // A word longer than a line is broken between its characters.
    const std::string word(200, 'x');
    EXPECT_EQ(ui::fit_lines(tk(), font, word, 50, 50).find(' '), std::string::npos);
    EXPECT_GT(ui::wrapped_lines(tk(), font, word, 50), 1);
    // Hostile text shows literally.
    EXPECT_EQ(ui::fit_lines(tk(), font, "[exec rm -rf ~] $x {y}", width, 2), "[exec rm -rf ~] $x {y}");

    const std::string path = "E:\\Oyunlar\\Steam\\steamapps\\common\\The Bus";
    EXPECT_EQ(ui::fit_path(tk(), font, "Kurulum: ", path, 2000), "Kurulum: " + path);
    const std::string shortened = ui::fit_path(tk(), font, "Kurulum: ", path, 260);
    EXPECT_EQ(shortened.rfind("Kurulum: E:\\Oyunlar\\…\\", 0), 0u) << shortened;
    EXPECT_EQ(shortened.substr(shortened.size() - 8), "\\The Bus");
    EXPECT_LE(std::stoi(call({"font", "measure", font.str(), shortened})), 260);
}

}  // namespace
}  // namespace velmora::testing
