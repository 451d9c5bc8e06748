#include <functional>
#include <string>
#include <vector>

#include <chrono>

#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;
using ui::tk::Widget;

constexpr const char* kEmptyStore = "Şu anda aktif paket bulunamadı.";

// What one package card shows, read back from the widget tree.
struct Texts {
    std::string name, description, features, price;  // features: "" when there is no line
};
struct Card : Texts {
    std::string button;  // the purchase button's path
};

// A launcher on the in-memory platform whose own start-up fetches fail fast
// (discard port); tests point it at a demo backend or render records directly.
class StoreView : public LauncherWindowTest {
protected:
    LauncherTestAccess open() {
        make_launcher(*platform, dialogs, "C:\\cfg\\launcher_config.json");
        pump_pending();
        return window();
    }
    // Opens the store through its sidebar entry and waits for the render
    // that replaces the loading line.
    void open_store_and_wait(LauncherTestAccess w) {
        // The library fetch of the start must be drawn first, or its late
        // result would replace the store.
        ASSERT_TRUE(wait_for_library_draw());
        call({w.nav_buttons().at("store").path(), "invoke"});
        ASSERT_TRUE(pump_until([&] {
            auto shown = w.views_container().children();
            return !shown.empty() && (class_of(shown.front()) != "Label" ||
                                      cget(shown.front(), "-text") != "Mağaza paketleri yükleniyor...");
        }));
    }

    // The cards in the view area, in order; fails the test on a shape that
    // is not card frame > (left column > labels, right column > price, button).
    std::vector<Card> cards() {
        std::vector<Card> found;
        for (const std::string& card : window().views_container().children()) {
            EXPECT_EQ(class_of(card), "Frame");
            auto columns = children(card);
            EXPECT_EQ(columns.size(), 2u);
            if (columns.size() != 2) continue;
            auto right = children(columns[0]), left = children(columns[1]);  // the price column comes first
            EXPECT_TRUE(left.size() == 2 || left.size() == 3);
            EXPECT_EQ(right.size(), 2u);
            if (left.size() < 2 || right.size() != 2) continue;
            Card shown;
            shown.name = full_text(left[0]);
            shown.description = full_text(left[1]);
            shown.features = left.size() == 3 ? full_text(left[2]) : "";
            shown.price = cget(right[0], "-text");
            shown.button = right[1];
            found.push_back(shown);
        }
        return found;
    }
    // A label's text as the user can read it: a shortened one from its tooltip.
    std::string full_text(const std::string& label) {
        const std::string tip = ui::tooltip_text(ui::tk::Widget(&tk(), label));
        return tip.empty() ? cget(label, "-text") : tip;
    }
    // The single line the view area shows, or "" when it shows anything else.
    std::string only_line() {
        auto shown = window().views_container().children();
        if (shown.size() != 1 || class_of(shown[0]) != "Label") return "";
        return cget(shown[0], "-text");
    }
    // The texts of the one card saying the backend could not be reached;
    // empty when the area shows anything else.
    std::vector<std::string> unreachable_card() {
        auto shown = window().views_container().children();
        if (shown.size() != 1 || class_of(shown[0]) != "Frame") return {};
        std::vector<std::string> texts;
        for (const std::string& part : children(shown[0])) texts.push_back(cget(part, "-text"));
        return texts;
    }
};

TEST_F(StoreView, DemoPackagesAsCardsWidgetByWidget) {
    DemoBackend demo;
    *backend = demo.config();
    LauncherTestAccess w = open();
    open_store_and_wait(w);
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Velmora Mod Mağazası");
    EXPECT_EQ(w.nav_buttons().at("store").cget("-bg"), ui::ACCENT_AMBER_BG);

    bool asked = false;
    for (const auto& r : demo.server().requests())
        if (r.path == "/rest/v1/mod_packages") {
            asked = true;
            EXPECT_EQ(r.query, "select=*&is_active=eq.true&order=display_order.asc");
        }
    EXPECT_TRUE(asked);

    // Three active packages of four, in display order; the second has four
    // selling points and shows three.
    const std::vector<Card> shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    const struct {
        const char *name, *description, *features, *price;
    } expected[] = {
        {"Standart Paket", "Kestrava Harita Modu",
         "✨ 1:1 Kestrava merkezi • 6 ZENTA hattı • Ücretsiz güncellemeler",
         "249.9 ₺"},
        {"Genişletilmiş Paket", "Kestrava Harita Modu + Banliyö Genişlemesi",
         "✨ Standart paket • Sahil bölgesi • Gece trafiği",
         "379.9 ₺"},
        {"Koleksiyoncu Paketi", "Tüm Kestrava içerikleri ve özel kaplamalar",
         "✨ Genişletilmiş paket • 12 otobüs kaplaması • Hat haritası (PDF)",
         "549.9 ₺"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i].name, expected[i].name);
        EXPECT_EQ(shown[i].description, expected[i].description);
        EXPECT_EQ(shown[i].features, expected[i].features);
        EXPECT_EQ(shown[i].price, expected[i].price);
    }

    // Every option of every widget of the first card, and how it is packed.
    const std::string card = w.views_container().children().front();
    const auto columns = children(card);
    const auto left = children(columns[1]);
    const auto right = children(columns[0]);
    struct Expect {
        std::string path;
        std::vector<std::pair<const char*, std::string>> options, packing;
    };
    const Expect tree[] = {
        {card,
         {{"-bg", ui::BG_CARD},
          {"-bd", "0"},
          {"-highlightthickness", "1"},
          {"-highlightbackground", ui::BORDER_COLOR},
          {"-highlightcolor", ui::BORDER_COLOR},
          {"-padx", "24"},
          {"-pady", "20"}},
         {{"-fill", "x"}, {"-pady", "8"}, {"-side", "top"}}},
        {columns[1], {{"-bg", ui::BG_CARD}}, {{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}}},
        {left[0],
         {{"-font", "{Segoe UI} 13 bold"}, {"-fg", ui::TEXT_DARK}, {"-bg", ui::BG_CARD}},
         {{"-anchor", "w"}, {"-pady", "0"}}},
        {left[1],
         {{"-font", "{Segoe UI} 9"}, {"-fg", ui::TEXT_MUTED}, {"-bg", ui::BG_CARD}},
         {{"-anchor", "w"}, {"-pady", "2 6"}}},
        {left[2],
         {{"-font", "{Segoe UI} 8"}, {"-fg", ui::ACCENT_AMBER_DARK}, {"-bg", ui::BG_CARD}},
         {{"-anchor", "w"}}},
        {columns[0], {{"-bg", ui::BG_CARD}}, {{"-side", "right"}, {"-padx", "8"}, {"-fill", "none"}}},
        {right[0],
         {{"-font", "{Segoe UI} 14 bold"}, {"-fg", ui::TEXT_DARK}, {"-bg", ui::BG_CARD}},
         {{"-pady", "0 6"}, {"-anchor", "center"}}},
        {right[1],
         {{"-text", "🛒  Web'de Satın Al"},
          {"-font", "{Segoe UI} 9 bold"},
          {"-bg", ui::ACCENT_AMBER},
          {"-fg", ui::TEXT_DARK},
          {"-activebackground", ui::ACCENT_AMBER_DARK},
          {"-bd", "0"},
          {"-padx", "16"},
          {"-pady", "8"},
          {"-cursor", "hand2"}},
         {{"-side", "top"}, {"-anchor", "center"}, {"-fill", "none"}, {"-padx", "0"}, {"-pady", "0"}}},
    };
    for (const Expect& e : tree) {
        for (const auto& [option, value] : e.options) EXPECT_EQ(cget(e.path, option), value) << e.path << option;
        for (const auto& [option, value] : e.packing) EXPECT_EQ(pack_option(e.path, option), value) << e.path << option;
    }
    EXPECT_EQ(class_of(right[1]), "Button");
    EXPECT_EQ(out->lines_starting("Store"), "");
}

TEST_F(StoreView, EveryPurchaseButtonOpensTheBuiltInSitePage) {
    backend->site_url = "http://127.0.0.1:9/site";  // differs from the web API base address
    LauncherTestAccess w = open();
    w.store().render_store_items(json::parse(R"([{"title": "A", "price": 1}, {}, {"title": "C", "purchase_url": "x"}])"));
    const auto shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    for (const Card& card : shown) call({card.button, "invoke"});
    ASSERT_EQ(dialogs.shown.size(), 3u);
    for (const auto& d : dialogs.shown) {
        EXPECT_EQ(d.kind, "url");
        EXPECT_EQ(d.message, "http://127.0.0.1:9/site/satin-al");
    }
    // A browser that cannot be opened shows nothing.
    dialogs.open_url_result = false;
    call({shown[0].button, "invoke"});
    EXPECT_EQ(dialogs.shown.size(), 4u);
}

TEST_F(StoreView, EachFieldWithItsDefaultAndOtherTypesAsText) {
    LauncherTestAccess w = open();
    const std::string enormous(1 << 20, 'x');
    const struct {
        json record;
        Texts expected;
    } cases[] = {
        {json::object(), {"Paket", "Kestrava Harita Modu", "", "0 ₺"}},
        {{{"title", nullptr}, {"description", nullptr}, {"features", nullptr}, {"price", nullptr}},
         {"", "", "", " ₺"}},
        {{{"title", ""}, {"description", ""}, {"price", ""}}, {"", "", "", " ₺"}},
        {{{"features", json::array()}}, {"Paket", "Kestrava Harita Modu", "", "0 ₺"}},
        {{{"features", "a, b"}}, {"Paket", "Kestrava Harita Modu", "", "0 ₺"}},
        {{{"features", json::object({{"a", 1}})}}, {"Paket", "Kestrava Harita Modu", "", "0 ₺"}},
        {{{"features", json::array({"bir", "iki", "üç", "dört", "beş"})}}, {"Paket", "Kestrava Harita Modu", "✨ bir • iki • üç", "0 ₺"}},
        {{{"features", json::array({"tek"})}}, {"Paket", "Kestrava Harita Modu", "✨ tek", "0 ₺"}},
        {{{"features", json::array({""})}}, {"Paket", "Kestrava Harita Modu", "✨ ", "0 ₺"}},
        {{{"features", json::parse(R"([12, 2.50, true])")}}, {"Paket", "Kestrava Harita Modu", "✨ 12 • 2.5 • true", "0 ₺"}},
        {{{"features", json::parse(R"([null, [1, "a"], {"k": 1e16}])")}},
         {"Paket", "Kestrava Harita Modu", R"(✨  • [1,"a"] • {"k":1e+16})", "0 ₺"}},
        {{{"title", 42}, {"description", true}, {"price", json::array({1})}},
         {"42", "true", "", "[1] ₺"}},
        {{{"price", 150}}, {"Paket", "Kestrava Harita Modu", "", "150 ₺"}},
        {{{"price", json::parse("150.00")}}, {"Paket", "Kestrava Harita Modu", "", "150.0 ₺"}},
        {{{"price", json::parse("149.90")}}, {"Paket", "Kestrava Harita Modu", "", "149.9 ₺"}},
        {{{"price", -5}}, {"Paket", "Kestrava Harita Modu", "", "-5 ₺"}},
        {{{"price", json::parse("-0.0")}}, {"Paket", "Kestrava Harita Modu", "", "-0.0 ₺"}},
        {{{"price", json::parse("1e16")}}, {"Paket", "Kestrava Harita Modu", "", "1e+16 ₺"}},
        {{{"price", json::parse("18446744073709551615")}}, {"Paket", "Kestrava Harita Modu", "", "18446744073709551615 ₺"}},
        {{{"price", "149,90"}}, {"Paket", "Kestrava Harita Modu", "", "149,90 ₺"}},
        {{{"price", false}}, {"Paket", "Kestrava Harita Modu", "", "false ₺"}},
        // Text that would mean something to Tcl or to bindings is shown as it stands.
        {{{"title", "[exec rm -rf ~]"}, {"description", "$env(HOME) %W {unbalanced \\"},
          {"features", json::array({"[destroy .]", "\"; exit"})}, {"price", "[winfo children .]"}},
         {"[exec rm -rf ~]", "$env(HOME) %W {unbalanced \\", "✨ [destroy .] • \"; exit", "[winfo children .] ₺"}},
        {{{"title", std::string("a\0b", 3)}, {"description", "iki\nsatır"}},
         {std::string("a\0b", 3), "iki satır", "", "0 ₺"}},  // a shown field is one line
        {{{"description", enormous}}, {"Paket", enormous, "", "0 ₺"}},
    };
    for (const auto& c : cases) {
        const std::string label = c.record.dump().substr(0, 120);
        w.store().render_store_items(json::array({c.record}));
        const auto shown = cards();
        ASSERT_EQ(shown.size(), 1u) << label;
        EXPECT_EQ(shown[0].name, c.expected.name) << label;
        EXPECT_EQ(shown[0].description, c.expected.description) << label;
        EXPECT_EQ(shown[0].features, c.expected.features) << label;
        EXPECT_EQ(shown[0].price, c.expected.price) << label;
    }
    EXPECT_TRUE(w.root().exists());
}

TEST_F(StoreView, RepliesOfAnotherShapeShowTheEmptyStoreOrSkipElements) {
    LauncherTestAccess w = open();
    for (const char* reply : {"[]", "{}", R"({"title": "A", "price": 5})", R"({"data": [{"title": "A"}]})", "null",
                              "\"paketler\"", "12", "[1, \"x\", null, [], true]"}) {
        w.store().render_store_items(json::parse(reply));
        EXPECT_EQ(only_line(), kEmptyStore) << reply;
    }
    // Elements that are not objects draw nothing; the objects keep their order.
    w.store().render_store_items(json::parse(R"([1, {"title": "A"}, "x", [{"title": "nested"}], {"title": "B"}, null])"));
    const auto shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "A");
    EXPECT_EQ(shown[1].name, "B");

    // The empty line's looks; a render replaces whatever the area showed.
    w.store().render_store_items(json::array());
    const auto line = w.views_container().children();
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(cget(line[0], "-font"), "{Segoe UI} 11");
    EXPECT_EQ(cget(line[0], "-bg"), ui::BG_APP);
    EXPECT_EQ(cget(line[0], "-fg"), ui::TEXT_MUTED);
    EXPECT_EQ(pack_option(line[0], "-pady"), "40");
}

// An empty table shows the empty store's line; a failed fetch, with
// nothing kept from before, the card saying the backend could not be
// reached (never the empty store).
TEST_F(StoreView, EmptyTableShowsTheEmptyStoreAndAFailureTheUnreachableCard) {
    const struct {
        const char* name;
        std::function<void(DemoBackend&)> arrange;
        const char* diagnostic;  // the start of the expected line, or "" for none
        bool failure;
    } cases[] = {
        {"empty table", [](DemoBackend& d) { d.server().set_document("mod_packages.json", "[]"); }, "", false},
        {"only inactive rows",
         [](DemoBackend& d) {
             d.server().set_document("mod_packages.json", R"([{"title": "X", "is_active": false, "display_order": 1}])");
         },
         "", false},
        {"status 401", [](DemoBackend& d) { d.fail_with_status("/rest/v1/mod_packages", 401, R"({"message":"x"})"); },
         "", true},
        {"success, not JSON",
         [](DemoBackend& d) { d.fail_with_status("/rest/v1/mod_packages", 200, "<html>bakım</html>", "text/html"); },
         "Store fetch error: ", true},
        {"no answer", [](DemoBackend& d) { d.fail("/rest/v1/mod_packages", demo::Fault::Kind::stall); },
         "Store fetch error: ", true},
    };
    std::size_t seen = 0;  // diagnostics of the cases before
    auto new_lines = [&](const std::string& prefix) {
        LockedSink now;
        now.write(out->text().substr(seen));
        seen = out->text().size();
        return now.lines_starting(prefix);
    };
    for (const auto& c : cases) {
        DemoBackend demo;
        c.arrange(demo);
        *backend = demo.config();
        LauncherTestAccess w = open();
        open_store_and_wait(w);
        if (c.failure)
            EXPECT_EQ(unreachable_card(), (std::vector<std::string>{"Sunucuya ulaşılamadı.", "🔄  Yeniden Dene"}))
                << c.name;
        else
            EXPECT_EQ(only_line(), kEmptyStore) << c.name;
        const std::string lines = new_lines("Store fetch error");
        if (*c.diagnostic)
            EXPECT_EQ(lines.rfind(c.diagnostic, 0), 0u) << c.name << ": " << lines;
        else
            EXPECT_EQ(lines, "") << c.name;
        launcher_.reset();
        TkTest::TearDown();
        platform->remove_file_or_link("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\kept_store.json");
    }
}

// Leaving the store aborts its fetch (no time-out, no diagnostic line):
// the settings view stays, with its title and marking.
TEST_F(StoreView, ALateResultLeavesTheOtherViewAlone) {
    DemoBackend demo;
    *backend = demo.config();
    demo.fail("/rest/v1/mod_packages", demo::Fault::Kind::stall);  // never answers
    LauncherTestAccess w = open();
    ASSERT_TRUE(wait_for_library_draw());
    call({w.nav_buttons().at("store").path(), "invoke"});
    call({w.nav_buttons().at("settings").path(), "invoke"});
    const auto settings = w.views_container().children();
    const auto start = std::chrono::steady_clock::now();
    pump_until([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); },
               std::chrono::seconds(3));
    EXPECT_EQ(out->lines_starting("Store fetch error"), "");
    EXPECT_EQ(demo.server().replies_under_way("/rest/v1/mod_packages"), 0u);
    EXPECT_EQ(w.views_container().children(), settings);
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Başlatıcı ve Oyun Ayarları");
    EXPECT_EQ(w.nav_buttons().at("settings").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(w.nav_buttons().at("store").cget("-bg"), ui::BG_SIDEBAR);
}

}  // namespace
}  // namespace velmora::testing
