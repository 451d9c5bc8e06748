#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using ui::tk::Obj;

const char* const kSteamStatus = "Steam Kütüphanesinde The Bus (App ID: 491560) algılandı";

// The launcher on the in-memory platform, its library served by a demo
// backend.
class LibraryView : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        demo = std::make_unique<DemoBackend>();
        *backend = demo->config();
    }

    // Builds the window and waits until its first library fetch is drawn.
    LauncherTestAccess open() {
        make_launcher();
        EXPECT_TRUE(wait_for_library_draw());
        return window();
    }
    // Opens the library again through its sidebar entry and waits for the draw.
    void reopen() {
        call({window().nav_buttons().at("library").path(), "invoke"});
        ASSERT_FALSE(library_drawn());  // the loading line stands until the result arrives
        ASSERT_TRUE(wait_for_library_draw());
    }
    void reopen_with(const std::string& reply) {
        demo->server().set_document("library.json", reply);
        reopen();
    }
    std::vector<std::string> shown() { return window().content().parts(); }
    std::string hero_button() { return children(shown().at(0)).at(0); }
    // The mod cards, drawn after the header (the empty-library card has padx 30).
    std::vector<std::string> cards() {
        auto parts = shown();
        if (parts.size() < 2 || call({parts[1], "cget", "-padx"}) != "20") return {};
        return std::vector<std::string>(parts.begin() + 1, parts.end());
    }
    // Title, description and version tag of a card, as the user can read
    // them: a shortened text in full from its tooltip.
    std::vector<std::string> card_texts(const std::string& card) {
        auto left = children(children(card).at(1));
        const auto full = [&](const std::string& label) {
            const std::string tip = ui::tooltip_text(ui::tk::Widget(&tk(), label));
            return tip.empty() ? call({label, "cget", "-text"}) : tip;
        };
        return {full(left.at(0)), full(left.at(1)), call({children(left.at(2)).at(0), "cget", "-text"})};
    }
    std::string verify_button(const std::string& card) { return children(children(card).at(0)).at(0); }
    std::string play_button(const std::string& card) { return children(children(card).at(0)).at(1); }

    // One line per widget, indented by depth: its class, every option that
    // differs from the class default (but -command), then after "|" every
    // packing option that differs from the packer's default.
    std::string tree(const std::string& path, int depth = 0) {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        line += call({"winfo", "class", path});
        std::map<std::string, std::string> own;  // sorted by option name
        for (const Obj& entry : tk()(path, "configure").elements()) {
            auto parts = entry.elements();
            if (parts.size() != 5 || parts[0].str() == "-command") continue;  // synonyms have 2
            if (parts[3].str() != parts[4].str()) own[parts[0].str()] = parts[4].str();
        }
        for (const auto& [option, value] : own) line += " " + option + "=" + value;
        line += " |";
        const std::vector<std::pair<std::string, std::string>> pack_defaults = {
            {"-anchor", "center"}, {"-expand", "0"}, {"-fill", "none"}, {"-ipadx", "0"},
            {"-ipady", "0"},       {"-padx", "0"},   {"-pady", "0"},    {"-side", "top"}};
        for (const auto& [option, fallback] : pack_defaults) {
            const std::string value = pack_option(path, option.c_str());
            if (value != fallback && value != "<unset>") line += " " + option + "=" + value;
        }
        line += "\n";
        for (const std::string& child : children(path)) line += tree(child, depth + 1);
        return line;
    }
    std::string view_tree() {
        std::string all;
        for (const std::string& part : shown()) all += tree(part);
        return all;
    }

    std::unique_ptr<DemoBackend> demo;
};

// The header as drawn for a given status line.
// Cards draw their one-pixel border as a highlight ring in the border colour.
const std::string kCardBorder =
    "-highlightbackground=#e2e8f0 -highlightcolor=#e2e8f0 -highlightthickness=1 ";

std::string header_tree(const std::string& status) {
    return "Frame -background=#ffffff " + kCardBorder +
           "-padx=20 -pady=16 | -fill=x -pady=0 16\n"
           "  Button -activebackground=#059669 -activeforeground=#ffffff -background=#10b981 -borderwidth=0 "
           "-cursor=hand2 -font={Segoe UI} 11 bold -foreground=#ffffff -padx=20 -pady=10 "
           "-text=🟢  OYUNA GİR (THE BUS) | -side=right\n"
           "  Frame -background=#ffffff | -side=left\n"
           "    Label -background=#ffffff -font={Segoe UI} 13 bold -foreground=#0f172a -text=The Bus (Steam) "
           "| -anchor=w\n"
           "    Label -background=#ffffff -font={Segoe UI} 8 -foreground=#64748b -text=" +
           status + " | -anchor=w\n";
}

const std::string kEmptyCardTree =
    "Frame -background=#ffffff " + kCardBorder + "-padx=30 -pady=50 | -expand=1 -fill=both\n"
    "  Label -background=#ffffff -font={Segoe UI} 15 bold -foreground=#0f172a "
    "-text=Kütüphanenizde Henüz Aktif Mod Bulunmuyor | -pady=0 8\n";

// The install button a card with an installable list shows beside the start button.
const std::string kInstallButtonTree =
    "    Button -activebackground=#2563eb -background=#2563eb -borderwidth=0 -cursor=hand2 "
    "-font={Segoe UI} 9 bold -foreground=#ffffff -padx=16 -pady=8 -text=⬇️  Kur | -padx=4 -side=left\n";

std::string card_tree(const std::string& title, const std::string& description, const std::string& version,
                      const std::string& install_button = "") {
    return "Frame -background=#ffffff " + kCardBorder +
           "-padx=20 -pady=16 | -fill=x -pady=6\n"
           "  Frame -background=#ffffff | -padx=6 -side=right\n"
           "    Button -background=#f8fafc -cursor=hand2 -font={Segoe UI} 8 bold -foreground=#334155 -padx=12 "
           "-pady=7 -relief=solid -text=🛠️  Dosyaları Doğrula | -padx=4 -side=left\n"
           "    Button -activebackground=#059669 -background=#10b981 -borderwidth=0 -cursor=hand2 "
           "-font={Segoe UI} 9 bold -foreground=#ffffff -padx=16 -pady=8 -text=🟢  OYUNA GİR | -padx=4 -side=left\n" +
           install_button +
           "  Frame -background=#ffffff | -expand=1 -fill=both -side=left\n"
           "    Label -background=#ffffff -font={Segoe UI} 12 bold -foreground=#0f172a -justify=left -text=" +
           title +
           " | -anchor=w\n"
           "    Label -background=#ffffff -font={Segoe UI} 9 -foreground=#64748b -justify=left -text=" +
           description +
           " | -anchor=w -pady=2 6\n"
           "    Frame -background=#ffffff | -anchor=w\n"
           "      Label -background=#f1f5f9 -font={Segoe UI} 8 bold -foreground=#334155 -padx=6 -pady=2 "
           "-text=Sürüm: " +
           version + " | -padx=0 6 -side=left\n";
}

TEST_F(LibraryView, DemoLibraryIsTheHeaderThenOneCardPerModInOrder) {
    LauncherTestAccess w = open();
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Kütüphanem • Aktif Modlarım");
    EXPECT_EQ(w.nav_buttons().at("library").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(w.user_library().size(), 4u);
    EXPECT_EQ(view_tree(),
              header_tree(kSteamStatus) +
                  // Nothing is installed in this window's mods folder: every demo mod offers its install.
                  card_tree("Kestrava Harita Modu", "1:1 Ölçekli Kestrava ZENTA Hatları", "v1.4.2",
                            kInstallButtonTree) +
                  card_tree("Kestrava Gece Trafiği Paketi",
                            "Gece seferleri, yoğun saat trafiği ve yeni sokak aydınlatmaları", "v1.1.0",
                            kInstallButtonTree) +
                  card_tree("ZENTA Otobüs Kaplamaları", "Belediye, ekspres ve okul hatları için 12 resmi kaplama",
                            "v2.0.1", kInstallButtonTree) +
                  card_tree("Kestrava Sahil Hattı Paketi",
                            "Sahil yolu boyunca 9 yeni durak ve iskele aktarma noktaları", "v1.0.0",
                            kInstallButtonTree));
    EXPECT_EQ(out->text(), "");
}

TEST_F(LibraryView, StatusLineNamesTheGameFolderOnlyWhenOneIsKnown) {
    LauncherTestAccess w = open();
    const struct {
        std::optional<std::string> game_dir;
        std::string status;
    } cases[] = {
        {"D:\\SteamLibrary\\steamapps\\common\\The Bus", "Kurulum: D:\\SteamLibrary\\steamapps\\common\\The Bus"},
        {"E:\\Oyunlar\\Şehir {x} [pwd]", "Kurulum: E:\\Oyunlar\\Şehir {x} [pwd]"},
        {"", kSteamStatus},
        {std::nullopt, kSteamStatus},
    };
    for (const auto& c : cases) {
        w.game_dir() = c.game_dir;
        reopen();
        auto info = children(children(shown().at(0)).at(1));
        EXPECT_EQ(call({info.at(1), "cget", "-text"}), c.status);
    }
}

TEST_F(LibraryView, RepliesWithoutModRecordsShowTheEmptyCard) {
    LauncherTestAccess w = open();
    const char* const replies[] = {
        R"({"library": []})",  R"({})",         R"({"library": null})",          "12",
        R"("metin")",          "null",          R"({"library": {"title": "X"}})", R"({"library": "X"})",
        "[]",                  R"([1, "x", null, [], true])",
    };
    for (const char* reply : replies) {
        reopen_with(reply);
        EXPECT_EQ(view_tree(), header_tree(kSteamStatus) + kEmptyCardTree) << reply;
        EXPECT_TRUE(w.user_library().is_array()) << reply;
    }
    // An error status (whatever its body) or a body that is not JSON is a
    // failure: the last good reply stands in, under the banner.
    const auto last_good = w.user_library();
    for (const bool status : {true, false}) {
        if (status)
            demo->fail_with_status("/api/launcher/library", 500, R"({"library": [{"title": "X"}]})");
        else
            demo->fail_with_status("/api/launcher/library", 200, "not json at all");
        reopen();
        const std::string tree = view_tree();
        EXPECT_EQ(tree.rfind("Frame -background=#fef3c7", 0), 0u) << tree;
        EXPECT_NE(tree.find(header_tree(kSteamStatus) + kEmptyCardTree), std::string::npos);
        EXPECT_EQ(w.user_library(), last_good);
    }
}

TEST_F(LibraryView, BareArrayOfRecordsIsTheLibraryItself) {
    LauncherTestAccess w = open();
    reopen_with(R"([{"title": "A", "description": "a", "version": "v1"}, {"title": "B"}])");
    EXPECT_EQ(w.user_library().size(), 2u);
    auto shown_cards = cards();
    ASSERT_EQ(shown_cards.size(), 2u);
    EXPECT_EQ(card_texts(shown_cards[0]), (std::vector<std::string>{"A", "a", "Sürüm: v1"}));
    EXPECT_EQ(card_texts(shown_cards[1]),
              (std::vector<std::string>{"B", "1:1 Ölçekli Kestrava ZENTA Hatları", "Sürüm: v1.0.0"}));
}

TEST_F(LibraryView, OddRecordsAreShownLiterallyAndNeverRun) {
    LauncherTestAccess w = open();
    const std::string huge(1 << 20, 'K');
    const std::string with_nul = std::string("İki\nsatır\tve") + '\0' + "boş";
    std::string with_nul_shown = with_nul;  // a field is shown on one line
    with_nul_shown[with_nul_shown.find('\n')] = ' ';
    nlohmann::json library = nlohmann::json::array({
        nlohmann::json::object(),
        "not a record",
        {{"title", nullptr}, {"description", 5}, {"version", 1.5}},
        42,
        {{"title", "[set ::pwned 1]"}, {"description", "$::tcl_version {*}[list a b] \\"}, {"version", {"v", 2}}},
        {{"title", true}, {"description", {{"k", "ş"}}}, {"version", ""}, {"extra", "ignored"}},
        {{"title", with_nul}, {"description", huge}, {"version", "-text"}},
    });
    reopen_with(nlohmann::json{{"library", library}}.dump());
    EXPECT_EQ(w.user_library(), library);

    const std::vector<std::vector<std::string>> expected = {
        {"Kestrava Modu", "1:1 Ölçekli Kestrava ZENTA Hatları", "Sürüm: v1.0.0"},
        {"", "5", "Sürüm: 1.5"},
        {"[set ::pwned 1]", "$::tcl_version {*}[list a b] \\", "Sürüm: [\"v\",2]"},
        {"true", "{\"k\":\"ş\"}", "Sürüm: "},
        {with_nul_shown, huge, "Sürüm: -text"},
    };
    auto shown_cards = cards();
    ASSERT_EQ(shown_cards.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(card_texts(shown_cards[i]), expected[i]) << i;

    call({verify_button(shown_cards[2]), "invoke"});
    ASSERT_TRUE(pump_until([&] { return !dialogs.shown.empty(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "info");
    EXPECT_EQ(dialogs.shown[0].title, "Bütünlük Onayı");
    EXPECT_EQ(dialogs.shown[0].message,
              "'[set ::pwned 1]' için sunucu bir dosya listesi göndermedi; dosyalar denetlenmedi.");
    EXPECT_EQ(dialogs.shown[0].parent, ".");
    call({"update", "idletasks"});
    EXPECT_EQ(call({"info", "exists", "::pwned"}), "0");
}

// Nesting as deep as the reply reader lets through, far beyond what a
// label shows (deeper replies are refused while they are read).
TEST_F(LibraryView, DeeplyNestedFieldsAreAbbreviated) {
    open();
    const std::size_t depth = 120;
    std::string deep_object;
    for (std::size_t i = 0; i < depth; ++i) deep_object += R"({"a":)";
    deep_object += '1';
    deep_object.append(depth, '}');  // not "1" + std::string(...): a false -Wrestrict in GCC 12 at -O3
    reopen_with(R"({"library": [{"title": "Derin", "version": )" + std::string(depth, '[') + std::string(depth, ']') +
                R"(, "description": )" + deep_object + "}]}");
    auto shown_cards = cards();
    ASSERT_EQ(shown_cards.size(), 1u);
    EXPECT_EQ(card_texts(shown_cards[0]), (std::vector<std::string>{"Derin", "{…}", "Sürüm: […]"}));
}

TEST_F(LibraryView, VerifyButtonNamesItsOwnMod) {
    open();
    auto shown_cards = cards();
    ASSERT_EQ(shown_cards.size(), 4u);
    // The demo lists two files; this window's mods folder holds neither.
    // After the box, the card offers to fetch them (answered no here).
    call({verify_button(shown_cards[1]), "invoke"});
    ASSERT_TRUE(pump_until([&] { return dialogs.shown.size() >= 2; }));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_EQ(dialogs.shown[0].message,
              "'Kestrava Gece Trafiği Paketi' için 2 dosya eksik ya da bozuk:\nKestravaGeceTrafigi\\Gece_Trafigi_P.pak\n"
              "KestravaGeceTrafigi\\Gece_Trafigi_P.utoc\nModu yeniden yükleyin veya destekle iletişime geçin.");
    EXPECT_EQ(dialogs.shown[1].kind, "yes_no");
    EXPECT_EQ(dialogs.shown[1].message, "Bozuk ya da eksik 2 dosya yeniden indirilsin mi?");
    EXPECT_TRUE(platform->opened_addresses.empty());
    EXPECT_TRUE(platform->started_processes.empty());
}

// Two quick openings, the first answered slowly by one server and the second
// at once by another, and meanwhile the settings view: only the latest
// opening's result is drawn; the slow one, arriving later, is dropped and
// the settings view stays as it is.
TEST_F(LibraryView, OnlyTheLatestOpeningsResultIsDrawn) {
    LauncherTestAccess w = open();
    demo::Fault slow;
    slow.kind = demo::Fault::Kind::trickle;
    slow.cut_after = 800;  // about half a second for the demo library: inside the fetch's deadline
    slow.interval = std::chrono::milliseconds(100);
    demo->server().set_fault("/api/launcher/library", slow);
    call({w.nav_buttons().at("library").path(), "invoke"});

    DemoBackend quick;
    quick.server().set_document("library.json", R"({"library": []})");
    *backend = quick.config();
    reopen();
    EXPECT_EQ(view_tree(), header_tree(kSteamStatus) + kEmptyCardTree);

    call({w.nav_buttons().at("settings").path(), "invoke"});
    const std::vector<std::string> settings = shown();
    // The slow reply needs about half a second; give it two.
    const auto start = std::chrono::steady_clock::now();
    pump_until([&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(2); },
               std::chrono::seconds(3));
    EXPECT_EQ(shown(), settings);
    EXPECT_EQ(w.user_library(), nlohmann::json::array());
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Başlatıcı ve Oyun Ayarları");
    EXPECT_EQ(w.nav_buttons().at("settings").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(w.nav_buttons().at("library").cget("-bg"), ui::BG_SIDEBAR);
    EXPECT_EQ(out->text(), "");
}

// Every start button starts the game the same way and reports the outcome;
// the view stays as it was.
TEST_F(LibraryView, StartButtonsReportTheGameStart) {
    const std::string folder = "D:\\SteamLibrary\\steamapps\\common\\The Bus";
    const struct {
        const char* name;
        bool shell_refuses;
        bool game_installed;
        const char* kind;
        const char* title;
        const char* message;
    } cases[] = {
        {"steam accepts", false, false, "info", "The Bus Başlatılıyor",
         "Steam üzerinden The Bus (App ID: 491560) başlatılıyor...\n\nİyi yolculuklar dileriz!"},
        {"direct start", true, true, "info", "The Bus Başlatılıyor",
         "The Bus doğrudan başlatıldı: TheBus.exe\n\nİyi yolculuklar dileriz!"},
        {"nothing starts", true, false, "warning", "Başlatma Uyarısı",
         "The Bus oyun dizini veya Steam başlatıcısı bulunamadı."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_afresh();
        if (c.game_installed) platform->add_file(folder + "\\TheBus.exe", "MZ");
        if (c.shell_refuses)
            platform->shell_refuses = [](std::string_view) -> std::optional<std::string> { return "Erişim engellendi"; };
        dialogs.shown.clear();
        LauncherTestAccess w = open();
        w.game_dir() = c.game_installed ? std::optional<std::string>(folder) : std::nullopt;
        reopen();
        const std::string before = view_tree();

        std::vector<std::string> buttons = {hero_button()};
        for (const std::string& card : cards()) buttons.push_back(play_button(card));
        ASSERT_EQ(buttons.size(), 5u);
        // The start runs off the interface thread; its outcome comes back
        // through the hand-off.
        for (const std::string& button : buttons) {
            const std::size_t before_press = dialogs.shown.size();
            call({button, "invoke"});
            ASSERT_TRUE(pump_until([&] { return dialogs.shown.size() > before_press; }));
        }
        pump_pending();

        ASSERT_EQ(dialogs.shown.size(), buttons.size());
        for (const auto& box : dialogs.shown) {
            EXPECT_EQ(box.kind, c.kind);
            EXPECT_EQ(box.title, c.title);
            EXPECT_EQ(box.message, c.message);
            EXPECT_EQ(box.parent, ".");
        }
        const std::size_t n = buttons.size();
        EXPECT_EQ(platform->opened_addresses,
                  std::vector<std::string>(c.shell_refuses ? 0 : n, "steam://rungameid/491560"));
        EXPECT_EQ(platform->started_processes.size(), c.game_installed ? n : 0u);
        for (const auto& process : platform->started_processes) {
            EXPECT_EQ(process.application, folder + "\\TheBus.exe");
            EXPECT_EQ(process.working_folder, folder);
        }
        std::string refusals;
        if (c.shell_refuses)
            for (std::size_t i = 0; i < n; ++i)
                refusals += "Steam protocol launch failed, falling back to direct exe: Erişim engellendi\n";
        EXPECT_EQ(out->lines_starting("Steam protocol"), refusals);
        EXPECT_EQ(view_tree(), before);

        launcher_.reset();
        TkTest::TearDown();
    }
}

// Quick presses while a start runs start nothing more: the start left the
// interface thread, so a press before its outcome came back used to start
// another game each time. Meanwhile every start button shows it is busy.
TEST_F(LibraryView, QuickPressesWhileAStartRunsStartTheGameOnce) {
    LauncherTestAccess w = open();
    const std::vector<std::string> cards_shown = cards();
    ASSERT_FALSE(cards_shown.empty());
    std::vector<std::string> buttons = {hero_button()};
    for (const std::string& card : cards_shown) buttons.push_back(play_button(card));
    std::vector<std::string> texts;
    for (const std::string& button : buttons) texts.push_back(cget(button, "-text"));

    // The first press, then three more on the same and other buttons, before
    // the outcome can come back (nothing is pumped in between).
    call({buttons[0], "invoke"});
    for (const std::string& button : buttons) {
        SCOPED_TRACE(button);
        EXPECT_EQ(cget(button, "-state"), "disabled");
        EXPECT_EQ(cget(button, "-cursor"), "watch");
        EXPECT_EQ(cget(button, "-text").rfind("⏳  OYUNA GİR", 0), 0u) << cget(button, "-text");
    }
    EXPECT_TRUE(w.library().game_start().running());
    w.library().handle_launch_game();
    call({buttons[0], "invoke"});
    call({buttons.back(), "invoke"});

    ASSERT_TRUE(pump_until([&] { return !dialogs.shown.empty(); }));
    pump_until([] { return false; }, std::chrono::milliseconds(300));  // any second outcome would be here by now
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(platform->opened_addresses, std::vector<std::string>{"steam://rungameid/491560"});
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(buttons[i]);
        EXPECT_EQ(cget(buttons[i], "-state"), "normal");
        EXPECT_EQ(cget(buttons[i], "-cursor"), "hand2");
        EXPECT_EQ(cget(buttons[i], "-text"), texts[i]);
    }
    // Once the outcome is in, a press starts the game again.
    call({buttons[0], "invoke"});
    ASSERT_TRUE(pump_until([&] { return dialogs.shown.size() == 2u; }));
    EXPECT_EQ(platform->opened_addresses.size(), 2u);
}

}  // namespace
}  // namespace velmora::testing
