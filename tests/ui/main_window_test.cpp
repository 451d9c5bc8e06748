/*
 * Checks window placement arithmetic, the choice of settings folder, and the launcher's main
 * window running on Tk over an in-memory platform. The window tests first put files and folders
 * into the platform, because the launcher reads them while it starts, and then build the launcher
 * and pump its events. Results are read back as Tk widget options, as window state through
 * LauncherTestAccess, or as files left in the platform. Loops that start a launcher per case drop
 * it and then tear Tk down at the end of each pass, so the next case begins with a new window. The
 * update tests serve a version record from a demo backend and catch the offer in a replaced dialog
 * hook.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "support/memory_platform.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/window_geometry.hpp"

namespace velmora::testing {
namespace {


// Each offset is half the space left over, rounded down and held at zero. On 1920x1080 that is
// (1920 - 1060) / 2 = 430 and (1080 - 680) / 2 = 200; a width of 1061 leaves one pixel, which
// halves to 0. On 800x600 both differences are negative, so the window starts at the corner and
// keeps its full 1060x680.
TEST(WindowGeometry, CentredAndNeverNegative) {
    const struct {
        int width, height;
        const char* expected;
    } cases[] = {
        {1920, 1080, "1060x680+430+200"}, {1366, 768, "1060x680+153+44"}, {1061, 681, "1060x680+0+0"},
        {1024, 768, "1060x680+0+44"},     {800, 600, "1060x680+0+0"},     {2560, 600, "1060x680+750+0"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::centred_geometry(c.width, c.height), c.expected) << c.width;
}

// Scaled past the screen, the window opens as large as the screen leaves
// room for (72 layout pixels of its height kept for a panel and the title
// bar), at the top, and never smaller than at 96 dpi; its least size is no
// larger than that.
TEST(WindowGeometry, AScaledWindowIsFittedToASmallScreen) {
    // At 1.5 on 1920x1080 the full height would be 680 * 1.5 = 1020, but 1080 - 72 * 1.5 leaves
    // 972, so the height is cut and the window sits at y 0 instead of being centred. At 2.0 the
    // width 2120 is cut to 1920 and the height to 1080 - 144 = 936. At 1.25 on 1366x768 the room
    // is 768 - 90 = 678, which is raised to 680.
    const struct {
        double factor;
        int width, height;
        const char* expected;
        int least_width, least_height;
    } cases[] = {
        {1.0, 1920, 1080, "1060x680+430+200", 980, 620},   // unscaled: as ever
        {1.5, 2560, 1440, "1590x1020+485+210", 1470, 930},  // room enough: 1.5 times
        {1.5, 1920, 1080, "1590x972+165+0", 1470, 930},     // a 15" laptop at 150 %
        {2.0, 1920, 1080, "1920x936+0+0", 1920, 936},       // too wide and too high
        {1.25, 1366, 768, "1325x680+20+0", 1225, 680},      // never below the 96-dpi size
    };
    for (const auto& c : cases) {
        ui::set_display_scale(c.factor);
        EXPECT_EQ(ui::centred_geometry(c.width, c.height), c.expected) << c.factor << " " << c.width;
        // The least size is 980x620 times the factor, capped by the opening size. At 2.0 on
        // 1920x1080 that would be 1960x1240, so both sides are capped and the least size equals
        // the opening size, 1920x936.
        const ui::WindowSize least = ui::least_size(c.width, c.height);
        EXPECT_EQ(least.width, c.least_width) << c.factor << " " << c.width;
        EXPECT_EQ(least.height, c.least_height) << c.factor << " " << c.width;
    }
    // The scale outlives the loop, so it goes back to 1.0 for tests that expect unscaled sizes
    // such as 1060x680.
    ui::set_display_scale(1.0);
}

// The second result rests on the home folder a new MemoryPlatform starts with, as the test sets
// none itself. In both cases the folder name Velmora is appended to the base.
TEST(SettingsFolder, AppDataElseHome) {
    MemoryPlatform platform;
    platform.set_env("APPDATA", "C:\\Users\\Oyuncu\\AppData\\Roaming");
    EXPECT_EQ(ui::settings_folder(platform), "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
    platform.unset_env("APPDATA");
    EXPECT_EQ(ui::settings_folder(platform), "C:\\Users\\Oyuncu\\Velmora");
}

// The window as it starts, its fetches failing fast on the discard port.
class MainWindow : public LauncherWindowTest {
protected:
    // Whatever start-up should see, such as a settings file or a detected game folder, must be in
    // the platform before this call.
    LauncherTestAccess open() {
        make_launcher();
        pump_pending();
        return window();
    }
};

TEST_F(MainWindow, FrameMatchesTheLayout) {
    LauncherTestAccess w = open();
    EXPECT_EQ(call({"wm", "title", "."}), "Velmora • Kestrava Harita Modu Başlatıcı");
    EXPECT_EQ(w.root().cget("-bg"), ui::BG_APP);
    EXPECT_EQ(call({"wm", "minsize", "."}), "980 620");
    EXPECT_EQ(call({"wm", "resizable", "."}), "1 1");
    const std::string geometry = call({"wm", "geometry", "."});
    EXPECT_EQ(geometry.substr(0, geometry.find('+')), "1060x680");

    EXPECT_EQ(w.sidebar().cget("-width"), "240");
    EXPECT_EQ(w.sidebar().cget("-bg"), ui::BG_SIDEBAR);
    EXPECT_EQ(pack_option(w.sidebar(), "-side"), "left");
    EXPECT_EQ(pack_option(w.sidebar(), "-fill"), "y");
    // With propagation off, a Tk frame keeps its configured size instead of shrinking or growing
    // to fit its children. Without it the 240 and 60 pixel settings would have no effect once the
    // children are packed.
    EXPECT_EQ(call({"pack", "propagate", w.sidebar().path()}), "0");
    EXPECT_EQ(w.top_bar().cget("-height"), "60");
    EXPECT_EQ(call({"pack", "propagate", w.top_bar().path()}), "0");
    // The views draw 24 pixels in from the sides of the content area and 20
    // below its top.
    ASSERT_TRUE(wait_for_library_draw());
    // Screen positions and the actual width are only meaningful once Tk has mapped the widget, so
    // the measurements below wait for that.
    ASSERT_TRUE(pump_until([&] { return call({"winfo", "ismapped", w.content().parts().front()}) == "1"; }));
    // Gives the distance between the first drawn part and the views container along one axis. Both
    // positions are relative to the screen, so where the window itself stands cancels out.
    const auto offset = [&](const char* axis) {
        const std::string first = w.content().parts().front();
        return std::stoi(call({"winfo", axis, first})) - std::stoi(call({"winfo", axis, w.views_container().path()}));
    };
    EXPECT_EQ(offset("rootx"), 24);
    EXPECT_EQ(offset("rooty"), 20);
    // The 48 is the 24 pixel margin on the left plus the same on the right.
    EXPECT_EQ(call({"winfo", "width", w.content().parts().front()}),
              std::to_string(std::stoi(call({"winfo", "width", w.views_container().path()})) - 48));

    // main_container holds sidebar, its border and the content area, in that order.
    const auto parts = w.main_container().children();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], w.sidebar().path());
    EXPECT_EQ(call({parts[1], "cget", "-bg"}), ui::BORDER_COLOR);
    EXPECT_EQ(call({parts[1], "cget", "-width"}), "1");
    EXPECT_EQ(parts[2], w.content_area().path());

    // Tk works out requested sizes when idle, so pending layout is flushed before the requested
    // width is read.
    call({"update", "idletasks"});
    EXPECT_EQ(call({"winfo", "reqwidth", w.sidebar().path()}), "240");
}

TEST_F(MainWindow, SidebarEntriesInOrderWithTheirLooks) {
    LauncherTestAccess w = open();
    const auto brand = ui::tk::Widget(&tk(), w.sidebar().children().at(0)).children();
    ASSERT_EQ(brand.size(), 2u);
    EXPECT_EQ(call({brand[0], "cget", "-text"}), "Velmora");
    EXPECT_EQ(call({brand[0], "cget", "-font"}), "{Segoe UI} 16 bold");
    EXPECT_EQ(call({brand[1], "cget", "-text"}), "Kestrava Harita Modu Portalı");
    EXPECT_EQ(call({brand[1], "cget", "-fg"}), ui::ACCENT_AMBER_DARK);

    // The labels are in the order of ui::NAVIGATION_ENTRIES. The loop ties three things together
    // by index: the label, the button's place in the menu and the tab id under which nav_buttons
    // holds that button.
    const char* labels[] = {"📚  Kütüphanem", "🛒  Mod Mağazası", "📢  Yama Notları", "⚙️  Ayarlar"};
    const auto buttons = w.menu_frame().children();
    ASSERT_EQ(buttons.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        ui::tk::Widget b(&tk(), buttons[i]);
        EXPECT_EQ(b.cget("-text"), labels[i]);
        EXPECT_EQ(b.cget("-font"), "{Segoe UI} 10 bold");
        EXPECT_EQ(b.cget("-cursor"), "hand2");
        EXPECT_EQ(b.cget("-anchor"), "w");
        EXPECT_EQ(b.cget("-activebackground"), ui::ACCENT_AMBER_BG);
        EXPECT_EQ(w.nav_buttons().at(ui::NAVIGATION_ENTRIES[i].tab_id).path(), buttons[i]);
    }
    EXPECT_EQ(w.top_title_lbl().cget("-font"), "{Segoe UI} 13 bold");
}

TEST_F(MainWindow, MarkingTheActiveEntry) {
    LauncherTestAccess w = open();
    // An unknown tab id matches no button, so the last round expects every entry unmarked. It
    // follows "settings", which shows that the earlier mark is taken away as well.
    for (const char* active : {"library", "store", "news", "settings", "no-such-tab"}) {
        w.window().set_active_sidebar_tab(active);
        for (const auto& [id, button] : w.nav_buttons()) {
            const bool marked = id == active;
            EXPECT_EQ(button.cget("-bg"), marked ? ui::ACCENT_AMBER_BG : ui::BG_SIDEBAR) << active << " " << id;
            EXPECT_EQ(button.cget("-fg"), marked ? ui::ACCENT_AMBER_DARK : ui::TEXT_BODY) << active << " " << id;
        }
    }
}

TEST_F(MainWindow, StartOpensTheLibraryAndEachEntryOpensItsView) {
    LauncherTestAccess w = open();
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Kütüphanem • Aktif Modlarım");
    EXPECT_EQ(w.nav_buttons().at("library").cget("-bg"), ui::ACCENT_AMBER_BG);

    // The library comes last so that it is reopened from another view, not just found open from
    // the start.
    const struct {
        const char* tab;
        const char* title;
        const char* loading;  // nullptr: the view draws at once
    } views[] = {
        {"store", "Velmora Mod Mağazası", "Mağaza paketleri yükleniyor..."},
        {"news", "Yama Notları & Güncellemeler", "Haberler ve yol haritası çekiliyor..."},
        {"settings", "Başlatıcı ve Oyun Ayarları", nullptr},
        {"library", "Kütüphanem • Aktif Modlarım", "Kütüphaneniz taranıyor..."},
    };
    for (const auto& v : views) {
        // Tk runs the button's command before invoke returns. The loading line is checked without
        // pumping events in between, so that a finished fetch does not get the chance to replace
        // it.
        call({w.nav_buttons().at(v.tab).path(), "invoke"});
        EXPECT_EQ(w.top_title_lbl().cget("-text"), v.title);
        EXPECT_EQ(w.nav_buttons().at(v.tab).cget("-bg"), ui::ACCENT_AMBER_BG);
        if (!v.loading) continue;
        const auto shown = w.views_container().children();
        ASSERT_GE(shown.size(), 1u) << v.tab;
        ui::tk::Widget line(&tk(), shown.front());
        EXPECT_EQ(line.cget("-text"), v.loading);
        EXPECT_EQ(line.cget("-font"), "{Segoe UI} 11");
        EXPECT_EQ(line.cget("-fg"), ui::TEXT_MUTED);
        EXPECT_EQ(pack_option(line, "-pady"), "40");
    }
}

// Only the frame is a direct child of the container; the label inside goes with it, since Tk
// destroys a widget's children too. The container itself must survive because later views are
// drawn into it.
TEST_F(MainWindow, ClearViewEmptiesOnlyTheContentArea) {
    LauncherTestAccess w = open();
    auto frame = ui::tk::Widget::create(tk(), "frame", w.views_container());
    ui::tk::Widget::create(tk(), "label", frame, {"-text", "x"});
    w.window().clear_view();
    EXPECT_TRUE(w.views_container().children().empty());
    EXPECT_TRUE(w.views_container().exists());
    EXPECT_FALSE(frame.exists());
}

TEST_F(MainWindow, UnreadableSettingsGiveEmptySettingsAndStayUntouched) {
    // The first three are refused as text: broken syntax, a byte order mark before a sound object,
    // and a byte that is not valid UTF-8. The other four are valid JSON whose top level is not an
    // object, which would break code that looks settings up by key.
    const std::vector<std::string> files = {
        "{broken", "\xEF\xBB\xBF{\"custom_game_dir\": \"D:\\\\Games\"}", "{\"custom_game_dir\": \"\xff\"}",
        "[\"D:\\\\Games\"]", "\"D:\\\\Games\"", "12", "null"};
    for (const std::string& bytes : files) {
        platform->add_file(kConfig, bytes);
        LauncherTestAccess w = open();
        EXPECT_TRUE(w.config().is_object() && w.config().empty()) << bytes;
        EXPECT_EQ(platform->file(kConfig), bytes);
        // The launcher goes first, while the Tk interpreter its widgets belong to still exists.
        // The qualified call runs TkTest's own teardown and no override, so the platform stays
        // usable for the next case.
        launcher_.reset();
        TkTest::TearDown();
    }
}

TEST_F(MainWindow, ASettingsFileThatIsNoFileOrTooLargeGivesEmptySettings) {
    platform->add_folder("E:\\Kurulum\\The Bus");
    const std::string object = R"({"custom_game_dir": "E:\\Kurulum\\The Bus"})";
    // Trailing spaces are legal in JSON, so the padded text still holds the same object. One
    // further space changes nothing but the size, which makes the limit the only reason for the
    // second case to fail.
    const std::string at_limit = object + std::string(core::MAX_SETTINGS_FILE_BYTES - object.size(), ' ');
    const struct {
        const char* name;
        std::optional<std::string> bytes;  // none: a pipe or device in the file's place
        std::optional<std::string> game_dir;
    } cases[] = {
        {"exactly the limit is read", at_limit, "E:\\Kurulum\\The Bus"},
        {"one byte more is not", at_limit + " ", std::nullopt},
        {"a pipe or device", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes)
            platform->add_file(kConfig, *c.bytes);
        else
            platform->add_special(kConfig);
        LauncherTestAccess w = open();
        EXPECT_EQ(w.game_dir(), c.game_dir);
        EXPECT_EQ(w.config().empty(), !c.game_dir.has_value());
        // For a pipe or device, c.bytes is empty, so this also checks that no regular file has
        // been put in its place.
        EXPECT_EQ(platform->file(kConfig), c.bytes);  // untouched
        // Clears the path so that one case's entry does not carry over into the next.
        platform->remove(kConfig);
        launcher_.reset();
        TkTest::TearDown();
    }
}

TEST_F(MainWindow, SavedFolderWinsOnlyWhenItIsATextNamingAnExistingPath) {
    platform->add_folder("E:\\Kurulum\\The Bus");
    // No game folder is set up for detection here, so a refused setting leaves game_dir empty
    // instead of falling back to a detected one. The wrong types, a number and a list, must be
    // turned down without an error.
    const struct {
        const char* file;
        std::optional<std::string> game_dir;
    } cases[] = {
        {R"({"custom_game_dir": "E:\\Kurulum\\The Bus"})", "E:\\Kurulum\\The Bus"},
        {R"({"custom_game_dir": "E:\\Missing"})", std::nullopt},
        {R"({"custom_game_dir": ""})", std::nullopt},
        {R"({"custom_game_dir": 5})", std::nullopt},
        {R"({"custom_game_dir": ["E:\\Kurulum\\The Bus"]})", std::nullopt},
        {R"({"other": 1})", std::nullopt},
    };
    for (const auto& c : cases) {
        platform->add_file(kConfig, c.file);
        LauncherTestAccess w = open();
        EXPECT_EQ(w.game_dir(), c.game_dir) << c.file;
        EXPECT_EQ(platform->file(kConfig), c.file);  // start-up never writes
        launcher_.reset();
        TkTest::TearDown();
    }
}

TEST_F(MainWindow, SavedFolderOverridesDetectionAndBothModsFoldersExist) {
    // Two candidates exist at once: this Steam folder, which detection finds, and the saved one.
    // The saved folder decides game_dir and mods_dir, yet start-up creates the ~mods path under
    // both, as the test adds only the game folders.
    const std::string detected = "D:\\SteamLibrary\\steamapps\\common\\The Bus";
    platform->add_folder(detected);
    platform->add_folder("E:\\Kurulum\\The Bus");
    platform->add_file(kConfig, R"({"custom_game_dir": "E:\\Kurulum\\The Bus"})");
    LauncherTestAccess w = open();
    EXPECT_EQ(w.game_dir(), "E:\\Kurulum\\The Bus");
    EXPECT_EQ(w.mods_dir(), "E:\\Kurulum\\The Bus\\TheBus\\Content\\Paks\\~mods");
    EXPECT_TRUE(platform->has_folder(detected + "\\TheBus\\Content\\Paks\\~mods"));
    EXPECT_TRUE(platform->has_folder(w.mods_dir()));
}

TEST_F(MainWindow, NoSettingsFileMeansEmptySettingsAndNoFileWritten) {
    LauncherTestAccess w = open();
    EXPECT_TRUE(w.config().empty());
    EXPECT_FALSE(platform->file(kConfig).has_value());
}

TEST_F(MainWindow, SaveWritesTheLayoutAndAFailureKeepsTheOldFile) {
    platform->add_file(kConfig, R"({"keep": true})");
    LauncherTestAccess w = open();
    w.config()["custom_game_dir"] = "D:\\Oyunlar\\The Bus Ş";
    EXPECT_EQ(w.window().save_config(), std::nullopt);
    // The file has CRLF line ends, two-space indentation and the Ş as plain UTF-8, not as an
    // escape. The new key comes after "keep", so keys stay in insertion order; sorting would put
    // "custom_game_dir" first.
    EXPECT_EQ(platform->file(kConfig), "{\r\n  \"keep\": true,\r\n  \"custom_game_dir\": \"D:\\\\Oyunlar\\\\The Bus Ş\"\r\n}");
    EXPECT_EQ(out->lines_starting("Config"), "");

    const std::string before = *platform->file(kConfig);
    // From here writes fail as on a full disk. The error must reach the caller as the return value
    // and the output as a line, while the bytes saved before stay whole.
    platform->fail_writes(true);
    w.config()["custom_game_dir"] = "X:\\Yeni";
    EXPECT_EQ(w.window().save_config(), "[Errno 28] No space left on device");
    EXPECT_EQ(platform->file(kConfig), before);
    EXPECT_EQ(out->lines_starting("Config"), "Config save error: [Errno 28] No space left on device\n");
    // In one write: a background thread's line cannot land inside it.
    const auto pieces = out->pieces();
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Config save error: [Errno 28] No space left on device\n"),
              pieces.end());
    EXPECT_EQ(w.config()["custom_game_dir"], "X:\\Yeni");  // the change holds for this run
}

TEST_F(MainWindow, UpdateCheckHandsANewerVersionToTheInterfaceThreadOnly) {
    // Together the cases place the running version at 1.1.0 or later but below 1.2.0, and an equal
    // or older record gives no offer. The first record's hash has spaces and capitals because the
    // offer must carry it trimmed and in lower case: " AB12 " becomes "ab12".
    const struct {
        const char* record;
        bool offered;
    } cases[] = {
        {R"({"version": "v1.2.0", "sha256_hash": " AB12 ", "is_mandatory": false})", true},
        {R"({"version": "v1.1.0"})", false},
        {R"({"version": "v1.0.9"})", false},
    };
    for (const auto& c : cases) {
        DemoBackend demo;
        demo.server().set_document("version.json", c.record);
        *backend = demo.config();
        make_launcher();
        std::optional<launcher::UpdateInfo> offered;
        std::thread::id offered_on;
        // The hook stands in for the real dialog and is set before events are pumped, so the offer
        // cannot be delivered ahead of it. It refers to locals of this pass, so the launcher must
        // be gone before they are.
        window().open_update_dialog() = [&](std::shared_ptr<launcher::AutoUpdater> updater,
                                            const launcher::UpdateInfo& info) {
            ASSERT_TRUE(updater);
            offered = info;
            offered_on = std::this_thread::get_id();
        };
        auto version_asked = [&] {
            for (const auto& r : demo.server().requests())
                if (r.path == "/api/launcher/version") return true;
            return false;
        };
        // Waiting for the request first proves that the check ran. Without it, the cases with no
        // offer would also pass if the launcher had never asked.
        ASSERT_TRUE(pump_until(version_asked)) << c.record;
        // The result is ignored because the next line judges it. An offer ends the wait early,
        // with up to five seconds allowed; the absence of one can only be waited out, for which
        // 300 ms is given.
        pump_until([&] { return offered.has_value(); }, std::chrono::milliseconds(c.offered ? 5000 : 300));
        EXPECT_EQ(offered.has_value(), c.offered) << c.record;
        if (offered) {
            EXPECT_EQ(offered->version, "v1.2.0");
            EXPECT_EQ(offered->sha256_hash, "ab12");
            EXPECT_FALSE(offered->is_mandatory);
            // Events are pumped on the test's own thread, so equal ids show that the hook ran
            // there and not on the thread that fetched the record.
            EXPECT_EQ(offered_on, std::this_thread::get_id());
        }
        EXPECT_EQ(out->lines_starting("Update check error"), "");
        launcher_.reset();
        TkTest::TearDown();
    }
}

TEST_F(MainWindow, ALinuxProgramHearsOfANewerVersionToo) {
    // Installed from a package, the launcher is updated by the player: the
    // check runs, and its offer goes to the update dialog, which offers the
    // download page there (update_dialog_test.cpp).
    DemoBackend demo;
    demo.server().set_document("version.json", R"({"version": "v9.0.0", "is_mandatory": true})");
    *backend = demo.config();
    // The path style is set before the launcher is built, so the whole start-up, update check
    // included, runs as on Linux.
    platform->style = core::PathStyle::posix;
    make_launcher();
    std::optional<launcher::UpdateInfo> offered;
    window().open_update_dialog() = [&](std::shared_ptr<launcher::AutoUpdater>, const launcher::UpdateInfo& info) {
        offered = info;
    };
    ASSERT_TRUE(pump_until([&] { return offered.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(offered->version, "v9.0.0");
    EXPECT_TRUE(offered->is_mandatory);
}

}  // namespace
}  // namespace velmora::testing
