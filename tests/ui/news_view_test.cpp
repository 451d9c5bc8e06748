/*
 * Checks the news view along two paths: through the whole window, where a click fetches the
 * releases and then the roadmap from a demo server, and by handing JSON straight to
 * render_news_items() without a news fetch. Both end in reading the widget tree back, with cards()
 * and roadmap_lines() turning it into plain values to compare. Releases are drawn first and the
 * roadmap's card last, and the helpers tell the two apart by a card's first child. open_on() lets
 * the start-up library fetch finish first, so that requests and output seen later belong to the
 * news.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;
using ui::tk::Widget;
using Lines = std::vector<std::string>;

constexpr const char* kTitle = "Yama Notları & Güncellemeler";
// Has to match the view's text exactly, since open_news_and_wait() makes sure by it that it holds
// the loading line.
constexpr const char* kLoading = "Haberler ve yol haritası çekiliyor...";
// is_roadmap() knows the roadmap's card by this text. If the view's heading changed, that card
// would be counted among the releases.
constexpr const char* kRoadmapHeading = "🗺️  Yol Haritası";

// What one release card says: its title, its badge, and the lines below the
// header row (the "Yenilikler:" heading and the features).
struct CardText {
    // Both stay empty when a card's header does not hold exactly a badge and a title, so such a
    // card cannot equal an expected one.
    std::string title, version;
    Lines lines;
    // Compares the lines with their order, so swapped features count as a difference.
    bool operator==(const CardText&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable cards when a comparison
// fails.
std::ostream& operator<<(std::ostream& os, const CardText& c) {
    os << "{" << c.title << " | " << c.version << " |";
    for (const auto& line : c.lines) os << " [" << line << "]";
    return os << "}";
}

// Puts the heading in front even for an empty list, so a release without features is expected as
// {} and not through this helper.
Lines with_features(std::initializer_list<const char*> features) {
    Lines lines{"Yenilikler:"};
    for (const char* f : features) lines.push_back(std::string("  • ") + f);
    return lines;
}

// A launcher on the in-memory platform.
class NewsView : public LauncherWindowTest {
protected:
    // The window as it starts. Its own library fetch answers through the
    // hand-off, which only runs while the test pumps events.
    LauncherTestAccess open() {
        return make_launcher();
    }

    // The window on a demo backend, once the start-up library fetch has been
    // drawn, so that nothing but the news fetch is left to arrive.
    LauncherTestAccess open_on(DemoBackend& demo) {
        demo.server().set_document("version.json", R"({"version": "v1.1.0"})");  // no update offered
        *backend = demo.config();
        LauncherTestAccess w = open();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(pump_until([&] { return !w.user_library().empty(); }));
        return w;
    }

    // Clicks the sidebar entry and waits until the loading line is gone.
    void open_news_and_wait(LauncherTestAccess w) {
        call({w.nav_buttons().at("news").path(), "invoke"});
        // No events have been pumped since the click, so no reply can have been drawn yet and the
        // loading line stands alone.
        const auto shown = w.views_container().children();
        ASSERT_EQ(shown.size(), 1u);
        Widget loading(&tk(), shown.front());
        ASSERT_EQ(loading.cget("-text"), kLoading);
        // Waits for the line to go and not for a card to come, because empty replies draw no card
        // at all.
        ASSERT_TRUE(pump_until([&] { return !loading.exists(); }));
    }

    // The roadmap's card starts with its heading, a release card with its
    // header row.
    bool is_roadmap(const std::string& card) {
        const auto parts = children(card);
        // The order of the tests matters: a card without children is answered first, and the class
        // is checked before -text because a release card begins with a Frame, which has no such
        // option.
        return !parts.empty() && class_of(parts[0]) == "Label" && cget(parts[0], "-text") == kRoadmapHeading;
    }
    // Counts whatever is not the roadmap, including a stray label. A widget left over from an
    // earlier drawing therefore shows up as an extra, empty card.
    std::vector<std::string> release_cards() {
        std::vector<std::string> found;
        for (const std::string& card : window().views_container().children())
            if (!is_roadmap(card)) found.push_back(card);
        return found;
    }
    // The roadmap's lines (title, status; "" without a badge); none without
    // its card, which comes last.
    using RoadmapLines = std::vector<std::pair<std::string, std::string>>;
    RoadmapLines roadmap_lines() {
        const auto shown = window().views_container().children();
        // Looks at the last child alone, so a roadmap drawn above the releases would read as
        // missing.
        if (shown.empty() || !is_roadmap(shown.back())) return {};
        RoadmapLines lines;
        const auto rows = children(shown.back());
        // Starts at 1 to pass over the heading.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto row = children(rows[i]);
            // Two children are a badge and a title, one child is a title without a status. For a
            // row with no children at(0) throws instead of reading past the end.
            if (row.size() == 2)  // the badge first
                lines.emplace_back(full_text(row[1]), cget(row[0], "-text"));
            else
                lines.emplace_back(full_text(row.at(0)), "");
        }
        return lines;
    }
    // The one card saying the backend could not be reached, with its retry
    // button.
    bool unreachable_card_shown() {
        const auto shown = window().views_container().children();
        // Exactly one card is allowed, so a second message or a leftover release makes this false.
        if (shown.size() != 1) return false;
        const auto parts = children(shown[0]);
        return parts.size() == 2 && cget(parts[0], "-text") == "Sunucuya ulaşılamadı." &&
               cget(parts[1], "-text") == "🔄  Yeniden Dene";
    }

    std::vector<CardText> cards() {
        std::vector<CardText> found;
        for (const std::string& card : release_cards()) {
            const auto parts = children(card);
            CardText text;
            if (!parts.empty()) {
                const auto header = children(parts[0]);
                if (header.size() == 2) {  // the badge first, then the title
                    text.title = full_text(header[1]);
                    text.version = cget(header[0], "-text");
                }
                // Everything below the header row is taken, the "Yenilikler:" heading included,
                // which is why with_features() begins with it.
                for (std::size_t i = 1; i < parts.size(); ++i) text.lines.push_back(full_text(parts[i]));
            }
            found.push_back(text);
        }
        return found;
    }

    // A label's text as the user can read it: a shortened one from its tooltip.
    std::string full_text(const std::string& label) {
        // The view shortens a text that does not fit and keeps the whole of it in the tooltip; an
        // empty tooltip means the label already shows everything.
        const std::string tip = ui::tooltip_text(Widget(&tk(), label));
        return tip.empty() ? cget(label, "-text") : tip;
    }

    // Every option and packing of one card, as the view draws it.
    void expect_card_looks(const std::string& card) {
        SCOPED_TRACE(card);
        EXPECT_EQ(call({"winfo", "class", card}), "Frame");
        EXPECT_EQ(cget(card, "-bg"), ui::BG_CARD);
        EXPECT_EQ(cget(card, "-bd"), "0");
        // The border is Tk's focus ring at one pixel. Both of its colours are checked, one for the
        // focused and one for the unfocused state, so the border looks the same in either.
        EXPECT_EQ(cget(card, "-highlightthickness"), "1");
        EXPECT_EQ(cget(card, "-highlightbackground"), ui::BORDER_COLOR);
        EXPECT_EQ(cget(card, "-highlightcolor"), ui::BORDER_COLOR);
        EXPECT_EQ(cget(card, "-padx"), "20");
        EXPECT_EQ(cget(card, "-pady"), "16");
        EXPECT_EQ(pack_option(card, "-side"), "top");
        EXPECT_EQ(pack_option(card, "-fill"), "x");
        EXPECT_EQ(pack_option(card, "-pady"), "6");
        EXPECT_EQ(pack_option(card, "-padx"), "0");

        const auto parts = children(card);
        // Fatal, because parts[0] is read below.
        ASSERT_GE(parts.size(), 1u);
        // Tk's packer gives out room in packing order, so what is packed later is cut first when
        // space runs short.
        EXPECT_EQ(packed(card), parts);  // packed in the order created
        const std::string& header = parts[0];
        EXPECT_EQ(call({"winfo", "class", header}), "Frame");
        EXPECT_EQ(cget(header, "-bg"), ui::BG_CARD);
        EXPECT_EQ(pack_option(header, "-fill"), "x");

        const auto row = children(header);
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(packed(header), row);
        const std::string &badge = row[0], &title = row[1];  // the badge keeps its room
        EXPECT_EQ(call({"winfo", "class", title}), "Label");
        EXPECT_EQ(cget(title, "-font"), "{Segoe UI} 11 bold");
        EXPECT_EQ(cget(title, "-fg"), ui::TEXT_DARK);
        EXPECT_EQ(cget(title, "-bg"), ui::BG_CARD);
        EXPECT_EQ(pack_option(title, "-side"), "left");
        EXPECT_EQ(call({"winfo", "class", badge}), "Label");
        EXPECT_EQ(cget(badge, "-font"), "{Segoe UI} 8 bold");
        EXPECT_EQ(cget(badge, "-bg"), ui::ACCENT_AMBER_BG);
        EXPECT_EQ(cget(badge, "-fg"), ui::ACCENT_AMBER_DARK);
        EXPECT_EQ(cget(badge, "-padx"), "6");
        EXPECT_EQ(cget(badge, "-pady"), "2");
        EXPECT_EQ(pack_option(badge, "-side"), "right");

        // A release without features consists of its header row alone, with no heading.
        if (parts.size() == 1) return;
        const std::string& heading = parts[1];
        EXPECT_EQ(cget(heading, "-text"), "Yenilikler:");
        EXPECT_EQ(cget(heading, "-font"), "{Segoe UI} 8 bold");
        EXPECT_EQ(cget(heading, "-fg"), ui::TEXT_BODY);
        EXPECT_EQ(cget(heading, "-bg"), ui::BG_CARD);
        EXPECT_EQ(pack_option(heading, "-anchor"), "w");
        // Eight pixels above the heading and two below it.
        EXPECT_EQ(pack_option(heading, "-pady"), "8 2");
        // Header row, heading and at most three features.
        EXPECT_LE(parts.size(), 5u);
        for (std::size_t i = 2; i < parts.size(); ++i) {
            EXPECT_EQ(call({"winfo", "class", parts[i]}), "Label");
            EXPECT_EQ(cget(parts[i], "-font"), "{Segoe UI} 8");
            EXPECT_EQ(cget(parts[i], "-fg"), ui::TEXT_MUTED);
            EXPECT_EQ(cget(parts[i], "-bg"), ui::BG_CARD);
            EXPECT_EQ(pack_option(parts[i], "-anchor"), "w");
            EXPECT_EQ(pack_option(parts[i], "-pady"), "0");
        }
    }
};

// The five releases of the demo data from newest to oldest, which is as many as the view asks the
// server for.
const std::vector<CardText> kDemoCards = {
    {"🚀  Kış Düzeltmeleri", "v1.4.2",
     with_features({"Karlı hava dokuları", "Durak çarpışma düzeltmeleri", "Trafik ışığı zamanlamaları"})},
    {"🚀  Performans Güncellemesi", "v1.4.0",
     with_features({"Şehir merkezinde %30 daha yüksek kare hızı", "Daha hızlı yükleme", "Bellek kullanımı azaltıldı"})},
    {"🚀  Gece Trafiği", "v1.3.0",
     with_features({"Gece seferleri", "Yoğun saat trafiği", "Yeni sokak aydınlatmaları"})},
    {"🚀  Banliyö Genişlemesi", "v1.2.0", with_features({"Sahil bölgesi", "Sanayi bölgesi", "4 yeni hat"})},
    {"🚀  Durak Güncellemesi", "v1.1.0",
     with_features({"42 yeni durak", "Durak tabelaları yenilendi", "Anons sesleri iyileştirildi"})},
};

TEST_F(NewsView, DemoReleasesNewestFirstOneCardEach) {
    DemoBackend demo;
    LauncherTestAccess w = open_on(demo);
    // Drops the start-up requests, so the list checked at the end holds what the news view asked
    // for and nothing else.
    demo.server().clear_requests();
    open_news_and_wait(w);

    EXPECT_EQ(w.top_title_lbl().cget("-text"), kTitle);
    EXPECT_EQ(w.nav_buttons().at("news").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(cards(), kDemoCards);
    for (const std::string& card : release_cards()) expect_card_looks(card);
    // The roadmap under the releases, in the order of the reply.
    EXPECT_EQ(roadmap_lines(), (RoadmapLines{{"  • Havalimanı Hattı", "Geliştiriliyor"},
                                             {"  • Tramvay Aktarmaları", "Planlandı"},
                                             {"  • Mevsimsel Hava Durumu", "Planlandı"},
                                             {"  • Eski Şehir Bölgesi", "Araştırılıyor"}}));
    // Equal lists mean that the cards stand on the screen in the order they were created, with the
    // roadmap at the bottom.
    EXPECT_EQ(packed(w.views_container().path()), w.views_container().children());

    std::vector<std::string> asked;
    for (const auto& r : demo.server().requests()) asked.push_back(r.path + "?" + r.query);
    // The releases are asked for before the roadmap. Sorting and the limit of five are left to the
    // server through the query.
    EXPECT_EQ(asked, (std::vector<std::string>{"/rest/v1/changelogs?select=*&order=release_date.desc&limit=5",
                                                "/rest/v1/roadmap_items?select=*&order=display_order.asc"}));
    // A successful fetch writes nothing to the output.
    EXPECT_EQ(out->text(), "");
}

TEST_F(NewsView, EmptyRepliesLeaveTheAreaBlank) {
    DemoBackend demo;
    demo.server().set_document("changelogs.json", "[]");
    demo.server().set_document("roadmap_items.json", "[]");
    LauncherTestAccess w = open_on(demo);
    open_news_and_wait(w);
    EXPECT_TRUE(w.views_container().children().empty());
    EXPECT_EQ(w.top_title_lbl().cget("-text"), kTitle);

    // Without releases the roadmap stands alone.
    demo.server().set_document("roadmap_items.json", R"([{"title": "Tek", "status": "Planlandı", "display_order": 1}])");
    // Clicking the entry while the view is already open fetches again, so the changed document
    // appears without a restart.
    open_news_and_wait(w);
    EXPECT_EQ(w.views_container().children().size(), 1u);
    EXPECT_EQ(roadmap_lines(), (RoadmapLines{{"  • Tek", "Planlandı"}}));
}

// Either request failing, with nothing kept from before, shows the card
// saying the backend could not be reached (never a blank area), silently.
TEST_F(NewsView, OneRequestFailing) {
    // Each row breaks one route and leaves the other answering. The 401 row carries a valid list
    // on purpose: its title must not be shown, because the status decides before the body does.
    const struct {
        const char* name;
        const char* route;
        int status;  // 0: the server stalls
        const char* body;
    } cases[] = {
        {"changelogs 500", "/rest/v1/changelogs", 500, R"({"message": "boom"})"},
        {"changelogs 401", "/rest/v1/changelogs", 401, R"([{"title": "hidden"}])"},
        {"changelogs not JSON", "/rest/v1/changelogs", 200, "<html>bakım</html>"},
        {"changelogs stall", "/rest/v1/changelogs", 0, ""},
        {"roadmap 500", "/rest/v1/roadmap_items", 500, "oops"},
        {"roadmap not JSON", "/rest/v1/roadmap_items", 200, "{"},
        {"roadmap stall", "/rest/v1/roadmap_items", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the loop body and so outlasts the launcher that talks to it,
        // which is reset below.
        DemoBackend demo;
        LauncherTestAccess w = open_on(demo);
        // Status 0 stands for the stall. No answer comes then, so the view has to give up by
        // itself before pump_until() reaches its default limit.
        if (c.status)
            demo.fail_with_status(c.route, c.status, c.body, "application/json");
        else
            demo.fail(c.route, demo::Fault::Kind::stall);
        open_news_and_wait(w);
        EXPECT_TRUE(unreachable_card_shown());
        EXPECT_EQ(w.top_title_lbl().cget("-text"), kTitle);
        EXPECT_EQ(out->text(), "");
        // The launcher goes before the Tk interpreter its widgets live in, and then both start
        // anew. Without this a later row could show releases kept from an earlier one instead of
        // the unreachable card.
        launcher_.reset();
        TkTest::TearDown();
        start_afresh();  // nothing kept
    }
}

TEST_F(NewsView, BothRequestsFailingShowTheUnreachableCard) {
    DemoBackend demo;
    LauncherTestAccess w = open_on(demo);
    demo.fail_with_status("/rest/v1/changelogs", 503, "", "text/plain");
    demo.fail_with_status("/rest/v1/roadmap_items", 503, "", "text/plain");
    open_news_and_wait(w);
    // Two failures still give one card, since the helper accepts a single child.
    EXPECT_TRUE(unreachable_card_shown());
    EXPECT_EQ(out->text(), "");
}

// Leaving the view aborts its fetch: the transfer ends, the second step is
// never asked for, and the other view keeps its content, entry and title.
TEST_F(NewsView, LateResultLeavesTheOtherViewAlone) {
    DemoBackend demo;
    demo::Fault slow;
    slow.kind = demo::Fault::Kind::trickle;
    // Pieces of 200 bytes, 100 ms apart, keep the reply under way when the view is left.
    slow.cut_after = 200;
    slow.interval = std::chrono::milliseconds(100);
    LauncherTestAccess w = open_on(demo);
    demo.server().set_fault("/rest/v1/changelogs", slow);
    call({w.nav_buttons().at("news").path(), "invoke"});
    // Follows the first click without pumping, so the view changes before any part of the reply
    // can be handled.
    call({w.nav_buttons().at("settings").path(), "invoke"});
    const auto settings = w.views_container().children();
    const auto start = std::chrono::steady_clock::now();
    // Pumps for the full three seconds, because the test is about something that must not happen.
    // The limit of four seconds is larger so that the clock condition ends the wait.
    pump_until([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(3); },
               std::chrono::seconds(4));
    std::size_t asked = 0;
    // Adds one for a matching path and zero for any other.
    for (const auto& r : demo.server().requests()) asked += r.path == "/rest/v1/roadmap_items";
    EXPECT_EQ(asked, 0u);
    // The server no longer has the reply in hand, so the transfer was really ended and not merely
    // ignored.
    EXPECT_EQ(demo.server().replies_under_way("/rest/v1/changelogs"), 0u);
    // The same widget paths as before the wait, so the settings were neither redrawn nor added to.
    EXPECT_EQ(w.views_container().children(), settings);
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Başlatıcı ve Oyun Ayarları");
    EXPECT_EQ(w.nav_buttons().at("settings").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(w.nav_buttons().at("news").cget("-bg"), ui::BG_SIDEBAR);
}

// Fields are read with their defaults only when missing: null shows as
// nothing, values of another type as their JSON text.
TEST_F(NewsView, FieldsOfOneRelease) {
    // 100000 nested arrays. The JSON library parses them without recursion, but code that walks or
    // copies them recursively could exhaust the stack; the view is expected to show the shortened
    // form […] instead.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The records are kept as text and parsed at the call, so that the deep one is not copied as a
    // JSON value. A missing title gives the default, a null one leaves the rocket alone, and of
    // five features the first three are drawn.
    const struct {
        std::string record;
        CardText shown;
    } cases[] = {
        {R"({})", {"🚀  Sürüm Güncellemesi", "v1.0.0", {}}},
        {R"({"title": null, "version": null, "added_features": null})", {"🚀  ", "", {}}},
        {R"({"title": "", "version": ""})", {"🚀  ", "", {}}},
        {R"({"title": 42, "version": 1.5})", {"🚀  42", "1.5", {}}},
        {R"({"title": true, "version": false})", {"🚀  true", "false", {}}},
        {R"({"title": {"tr": "Yeni"}, "version": [1, 2]})", {"🚀  {\"tr\":\"Yeni\"}", "[1,2]", {}}},
        {R"({"added_features": []})", {"🚀  Sürüm Güncellemesi", "v1.0.0", {}}},
        {R"({"added_features": "Yeni hat"})", {"🚀  Sürüm Güncellemesi", "v1.0.0", {}}},
        {R"({"added_features": {"a": "Yeni hat"}})", {"🚀  Sürüm Güncellemesi", "v1.0.0", {}}},
        {R"({"added_features": 3})", {"🚀  Sürüm Güncellemesi", "v1.0.0", {}}},
        {R"({"added_features": ["tek"]})", {"🚀  Sürüm Güncellemesi", "v1.0.0", with_features({"tek"})}},
        {R"({"added_features": ["a", "b", "c", "d", "e"]})",
         {"🚀  Sürüm Güncellemesi", "v1.0.0", with_features({"a", "b", "c"})}},
        {R"({"added_features": [7, -2.5, 10000000000]})",
         {"🚀  Sürüm Güncellemesi", "v1.0.0", with_features({"7", "-2.5", "10000000000"})}},
        {R"({"added_features": [null, true, {"k": ["v"]}]})",
         {"🚀  Sürüm Güncellemesi", "v1.0.0", with_features({"", "true", "{\"k\":[\"v\"]}"})}},
        {R"({"title": "T", "version": "v2", "added_features": ["x"], "release_date": "2025-01-01", "extra": 1})",
         {"🚀  T", "v2", with_features({"x"})}},
        {R"({"title": )" + deep + R"(, "added_features": [)" + deep + "]}",
         {"🚀  […]", "v1.0.0", with_features({"[…]"})}},
    };
    LauncherTestAccess w = open();
    for (const auto& c : cases) {
        // Cuts the trace, since the deep record is several hundred thousand characters long.
        SCOPED_TRACE(c.record.substr(0, 120));
        w.news().render_news_items(json::parse("[" + c.record + "]"), json::array());  // parsed, never copied
        // The same window serves all rows, so a single child also shows that the previous card was
        // cleared away.
        ASSERT_EQ(w.views_container().children().size(), 1u);
        EXPECT_EQ(cards(), std::vector<CardText>{c.shown});
        expect_card_looks(w.views_container().children().front());
    }
}

// Server text goes to Tk as a value, never as script: it shows literally and
// runs nothing.
TEST_F(NewsView, HostileTextShownLiterally) {
    // The text with a zero byte is built with its length, 3 + 1 + 6 = 10, because the constructor
    // without one would stop at the zero. The last text is a megabyte wide and is read back
    // through its tooltip.
    const std::vector<std::string> texts = {
        "[exec rm -rf ~]", "$tcl_version", "{unbalanced", "}", "a\\b \\n", "\";destroy .;#", "%W %x %%",
        "satır 1\nsatır 2\tsekme", "🚌 Türkçe ğüşİıÖç \u202Eters", std::string("nul\0inside", 10), std::string(1 << 20, 'W'),
    };
    // Set in the interpreter before the texts are drawn and read back at the end, to show that the
    // same interpreter still answers with its state as it was.
    call({"set", "velmora_probe", "untouched"});
    LauncherTestAccess w = open();
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        json release = {{"title", text}, {"version", text}, {"added_features", {text, text}}};
        // The release is passed as a roadmap item too, so the text goes through both ways of
        // drawing at once; cards() leaves the roadmap's card out.
        w.news().render_news_items(json::array({release}), json::array({release}));
        std::string shown = text;  // a shown field is one line
        // Line breaks become spaces while a tab stays, so "satır 1\nsatır 2\tsekme" is expected as
        // "satır 1 satır 2\tsekme".
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        EXPECT_EQ(cards(), (std::vector<CardText>{{"🚀  " + shown, shown, {"Yenilikler:", "  • " + shown, "  • " + shown}}}));
        json item = {{"title", text}, {"status", text}};
        w.news().render_news_items(json::array(), json::array({item}));
        EXPECT_EQ(roadmap_lines(), (RoadmapLines{{"  • " + shown, shown}}));
    }
    // One of the texts holds a command that would destroy the main window, and this container with
    // it, if it were run.
    EXPECT_TRUE(w.views_container().exists());
    EXPECT_EQ(call({"set", "velmora_probe"}), "untouched");
}

TEST_F(NewsView, RepliesOfOtherShapes) {
    const json release = {{"title", "A"}, {"version", "v9"}};
    const CardText a{"🚀  A", "v9", {}};
    const CardText fallback{"🚀  Sürüm Güncellemesi", "v1.0.0", {}};
    // Seven entries against a limit of five; the numbers in the titles show that the first ones
    // are kept.
    std::vector<json> seven;
    for (int i = 1; i <= 7; ++i) seven.push_back({{"title", std::to_string(i)}});
    std::vector<CardText> first_five;
    for (int i = 1; i <= 5; ++i) first_five.push_back({"🚀  " + std::to_string(i), "v1.0.0", {}});

    // The limit counts elements read and not cards drawn. A release in fifth place after four
    // unusable elements is still shown, while one in sixth place after five numbers is not.
    const struct {
        const char* name;
        json changelogs;
        std::vector<CardText> shown;
    } cases[] = {
        {"object instead of array", release, {}},
        {"text", "changelogs", {}},
        {"number", 5, {}},
        {"null", nullptr, {}},
        {"non-object elements skipped", json::array({1, "x", nullptr, json::array({release}), release, true}), {a}},
        {"empty object element", json::array({json::object()}), {fallback}},
        {"more than five", seven, first_five},
        {"five elements read at most", json::array({1, 2, 3, 4, 5, release}), {}},
    };
    LauncherTestAccess w = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for older content. Even a reply of an unusable shape must clear it, otherwise
        // cards() would report an extra, empty card.
        Widget::create(tk(), "label", w.views_container(), {"-text", "önceki"}).pack();
        w.news().render_news_items(c.changelogs, json::array());
        EXPECT_EQ(cards(), c.shown);
    }
}

// The roadmap's card comes under the releases, one line per item in the
// order of the reply; items that are not objects draw nothing, and a reply
// of another shape draws no card.
TEST_F(NewsView, RoadmapShownUnderTheReleases) {
    const json changelogs = json::parse(R"([{"title": "A", "added_features": ["x"]}, {"version": "v2"}])");
    // Sixty items of which the first fifty are expected, so the view has to cut the list by
    // itself.
    json many = json::array();
    RoadmapLines first_fifty;
    for (int i = 1; i <= 60; ++i) {
        many.push_back({{"title", "Öğe " + std::to_string(i)}, {"status", "Planlandı"}});
        if (i <= 50) first_fifty.emplace_back("  • Öğe " + std::to_string(i), "Planlandı");
    }
    // Unlike releases, roadmap items have no default texts: a missing title leaves the bullet
    // alone, and a missing or null status draws no badge. The display_order values run against the
    // reply's order to show that the view does not sort.
    const struct {
        const char* name;
        json roadmap;
        RoadmapLines shown;
    } cases[] = {
        {"empty", json::array(), {}},
        {"another shape", json::object(), {}},
        {"a number", json(7), {}},
        {"no objects", json::array({json::array(), nullptr, "x"}), {}},
        {"order of the reply",
         json::parse(R"([{"title": "Z son", "status": "Planlandı", "display_order": 9},
                         {"title": "A ilk", "status": "Tamamlandı", "display_order": 1}])"),
         {{"  • Z son", "Planlandı"}, {"  • A ilk", "Tamamlandı"}}},
        {"missing and odd fields", json::parse(R"([{"title": "Durumsuz"}, {"status": "Planlandı"}, 5,
                                                    {"title": 42, "status": null}])"),
         {{"  • Durumsuz", ""}, {"  • ", "Planlandı"}, {"  • 42", ""}}},
        {"more than fifty", many, first_fifty},
    };
    LauncherTestAccess w = open();
    w.news().render_news_items(changelogs, json::array());
    // Taken once without a roadmap, so each row can show that the roadmap leaves the releases
    // above it unchanged.
    const auto releases = cards();
    ASSERT_EQ(releases.size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.news().render_news_items(changelogs, c.roadmap);
        EXPECT_EQ(cards(), releases);
        EXPECT_EQ(roadmap_lines(), c.shown);
        // Two releases, and one more card when there are lines to show; an empty roadmap must not
        // leave a card with a bare heading.
        EXPECT_EQ(w.views_container().children().size(), 2u + (c.shown.empty() ? 0 : 1));
    }
}

}  // namespace
}  // namespace velmora::testing
