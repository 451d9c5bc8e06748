#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/windows_path.hpp"
#include "platform/posix/posix_platform.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::testing {
namespace {

using ui::tk::Widget;

constexpr const char* kChooserTitle = "The Bus Oyun Klasörünü Seçin";
constexpr const char* kNoFolder = "Tespit Edilemedi";

// A path as JSON text writes it.
std::string doubled_backslashes(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// Scripted answers, plus a hook that runs while the folder chooser is open
// (a real chooser runs the event loop, so timers fire meanwhile).
class ChooserHookDialogs final : public ui::tk::Dialogs {
public:
    explicit ChooserHookDialogs(ScriptedDialogs& scripted) : scripted_(scripted) {}
    std::function<void()> while_choosing;

    void show_info(const std::string& t, const std::string& m, const std::string& p) override {
        scripted_.show_info(t, m, p);
    }
    void show_warning(const std::string& t, const std::string& m, const std::string& p) override {
        scripted_.show_warning(t, m, p);
    }
    void show_error(const std::string& t, const std::string& m, const std::string& p) override {
        scripted_.show_error(t, m, p);
    }
    bool ask_yes_no(const std::string& t, const std::string& m, const std::string& p) override {
        return scripted_.ask_yes_no(t, m, p);
    }
    std::optional<std::string> choose_folder(const std::string& t, const std::string& initial,
                                             const std::string& p) override {
        if (while_choosing) while_choosing();
        return scripted_.choose_folder(t, initial, p);
    }
    bool open_url(const std::string& address) override { return scripted_.open_url(address); }

private:
    ScriptedDialogs& scripted_;
};

// The launcher on the in-memory platform; its start-up fetches go to the
// discard port and fail at once.
class SettingsView : public LauncherWindowTest {
protected:
    // Builds the window, lets the library view's failed fetch draw (so no
    // late result clears the settings view), then opens the settings view
    // through its sidebar entry.
    LauncherTestAccess open(platform::Platform& os, const std::string& config_file) {
        LauncherTestAccess w = make_launcher(os, hooked, config_file);
        EXPECT_TRUE(wait_for_library_draw());
        open_settings();
        return w;
    }
    LauncherTestAccess open() { return open(*platform, kConfig); }
    void open_settings() { call({window().nav_buttons().at("settings").path(), "invoke"}); }

    // The widgets of the view, read back from the tree; fails the test on
    // any other shape.
    struct Tree {
        std::string card, heading, hint, row, entry, browse, separator, clear, report, report_status;
    };
    Tree tree() {
        Tree t;
        auto top = window().views_container().children();
        EXPECT_EQ(top.size(), 1u);
        if (top.size() != 1) return t;
        t.card = top[0];
        auto in_card = children(t.card);
        EXPECT_EQ(in_card.size(), 6u);
        if (in_card.size() != 6) return t;
        t.heading = in_card[0], t.hint = in_card[1], t.row = in_card[2], t.separator = in_card[3];
        t.clear = in_card[4];
        auto in_report_row = children(in_card[5]);
        EXPECT_EQ(in_report_row.size(), 2u);
        if (in_report_row.size() == 2) t.report = in_report_row[0], t.report_status = in_report_row[1];
        auto in_row = children(t.row);
        EXPECT_EQ(in_row.size(), 2u);
        if (in_row.size() != 2) return t;
        t.browse = in_row[0], t.entry = in_row[1];  // the button first: it keeps its size
        return t;
    }
    std::string entry_text() { return call({tree().entry, "get"}); }
    void press_browse() { call({tree().browse, "invoke"}); }

    ChooserHookDialogs hooked{dialogs};
};

TEST_F(SettingsView, WidgetTreeMatchesTheLayout) {
    platform->add_folder("D:\\Games\\The Bus");  // found by detection
    LauncherTestAccess w = open();
    EXPECT_EQ(w.top_title_lbl().cget("-text"), "Başlatıcı ve Oyun Ayarları");
    EXPECT_EQ(w.nav_buttons().at("settings").cget("-bg"), ui::ACCENT_AMBER_BG);
    EXPECT_EQ(w.nav_buttons().at("library").cget("-bg"), ui::BG_SIDEBAR);

    const Tree t = tree();
    ASSERT_FALSE(t.entry.empty());
    EXPECT_EQ(class_of(t.card), "Frame");
    EXPECT_EQ(class_of(t.heading), "Label");
    EXPECT_EQ(class_of(t.hint), "Label");
    EXPECT_EQ(class_of(t.row), "Frame");
    EXPECT_EQ(class_of(t.entry), "Entry");
    EXPECT_EQ(class_of(t.browse), "Button");
    EXPECT_EQ(class_of(t.separator), "Frame");
    EXPECT_EQ(class_of(t.clear), "Button");

    const struct {
        const std::string& widget;
        const char* option;
        std::string expected;
    } options[] = {
        {t.card, "-bg", ui::BG_CARD},
        {t.card, "-bd", "0"},
        {t.card, "-highlightthickness", "1"},
        {t.card, "-highlightbackground", ui::BORDER_COLOR},
        {t.card, "-highlightcolor", ui::BORDER_COLOR},
        {t.card, "-padx", "24"},
        {t.card, "-pady", "24"},
        {t.heading, "-text", "The Bus Oyun Kurulum Dizini"},
        {t.heading, "-font", "{Segoe UI} 11 bold"},
        {t.heading, "-bg", ui::BG_CARD},
        {t.heading, "-fg", ui::TEXT_DARK},
        {t.hint, "-text", "Mod dosyalarının kurulacağı ana oyun dizinini manuel olarak da belirtebilirsiniz."},
        {t.hint, "-font", "{Segoe UI} 8"},
        {t.hint, "-bg", ui::BG_CARD},
        {t.hint, "-fg", ui::TEXT_MUTED},
        {t.row, "-bg", ui::BG_CARD},
        {t.entry, "-font", "{Segoe UI} 9"},
        {t.entry, "-bg", "#f8fafc"},
        {t.entry, "-fg", ui::TEXT_DARK},
        {t.entry, "-bd", "1"},
        {t.entry, "-relief", "solid"},
        {t.entry, "-highlightbackground", ui::BORDER_COLOR},
        {t.entry, "-state", "normal"},
        {t.browse, "-text", "Gözat..."},
        {t.browse, "-font", "{Segoe UI} 9 bold"},
        {t.browse, "-bg", "#f1f5f9"},
        {t.browse, "-fg", ui::TEXT_BODY},
        {t.browse, "-bd", "0"},
        {t.browse, "-padx", "14"},
        {t.browse, "-pady", "6"},
        {t.browse, "-cursor", "hand2"},
        {t.separator, "-bg", ui::BORDER_LIGHT},
        {t.separator, "-height", "1"},
        {t.clear, "-text", "🧹  Önbelleği Temizle"},
        {t.clear, "-font", "{Segoe UI} 8 bold"},
        {t.clear, "-bg", "#f1f5f9"},
        {t.clear, "-fg", ui::TEXT_BODY},
        {t.clear, "-bd", "0"},
        {t.clear, "-padx", "14"},
        {t.clear, "-pady", "7"},
        {t.clear, "-cursor", "hand2"},
    };
    for (const auto& o : options) EXPECT_EQ(cget(o.widget, o.option), o.expected) << o.widget << " " << o.option;

    const struct {
        const std::string& widget;
        const char* option;
        const char* expected;
    } packing[] = {
        {t.card, "-fill", "both"},   {t.card, "-expand", "1"},      {t.heading, "-anchor", "w"},
        {t.hint, "-anchor", "w"},    {t.hint, "-pady", "2 8"},      {t.row, "-fill", "x"},
        {t.row, "-pady", "0 20"},    {t.entry, "-side", "left"},    {t.entry, "-fill", "x"},
        {t.entry, "-expand", "1"},   {t.entry, "-ipady", "6"},      {t.entry, "-padx", "0 8"},
        {t.browse, "-side", "right"}, {t.separator, "-fill", "x"},  {t.separator, "-pady", "16"},
        {t.clear, "-anchor", "w"},   {t.clear, "-pady", "16 0"},
    };
    for (const auto& p : packing)
        EXPECT_EQ(pack_option(p.widget, p.option), p.expected) << p.widget << " " << p.option;
    // Packing order: the button before the entry, so the button keeps its
    // size and the entry takes what is left.
    EXPECT_EQ(call({"pack", "slaves", t.row}), t.browse + " " + t.entry);
    EXPECT_EQ(call({"pack", "slaves", t.card}), t.heading + " " + t.hint + " " + t.row + " " + t.separator + " " +
                                                    t.clear + " " + call({"winfo", "parent", t.report}));
    // The support report's button, a quiet one like the clean-up's, and its
    // progress line beside it, empty until a report is made.
    for (const auto& [option, value] : std::vector<std::pair<const char*, std::string>>{
             {"-text", "🧾  Destek Raporu Oluştur"}, {"-font", "{Segoe UI} 8 bold"}, {"-bg", "#f1f5f9"},
             {"-fg", ui::TEXT_BODY}, {"-bd", "0"}, {"-cursor", "hand2"}})
        EXPECT_EQ(cget(t.report, option), value) << option;
    EXPECT_EQ(cget(t.report_status, "-text"), "");
    EXPECT_EQ(pack_option(t.report, "-side"), "left");
    EXPECT_EQ(pack_option(t.report_status, "-side"), "left");
}

// The entry shows the game folder as it stands, or a fixed text without one;
// nothing in the text is evaluated.
TEST_F(SettingsView, EntryShowsTheGameFolderOrNoFolderText) {
    LauncherTestAccess w = open();
    const struct {
        std::optional<std::string> game_dir;
        const char* shown;
    } cases[] = {
        {std::nullopt, kNoFolder},
        {"", kNoFolder},
        {"D:\\Oyunlar\\Şehir Otobüsü\\The Bus", "D:\\Oyunlar\\Şehir Otobüsü\\The Bus"},
        {"E:\\[exec rm -rf ~] $env(HOME) {x", "E:\\[exec rm -rf ~] $env(HOME) {x"},
    };
    for (const auto& c : cases) {
        w.game_dir() = c.game_dir;
        open_settings();
        EXPECT_EQ(entry_text(), c.shown);
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// A chosen folder is normalised as text and becomes the game folder; its mods
// folder is prepared, the settings file saved with every other key kept in
// place, the entry and the message show the path.
TEST_F(SettingsView, ChoosingAFolderUsesSavesAndShowsIt) {
    platform->add_file(kConfig, "{\r\n  \"keep\": [1, \"ş\"]\r\n}");
    platform->add_folder("D:\\Games\\The Bus");
    platform->add_folder("E:\\Oyunlar\\Şehir  Otobüsü Çağ\\The Bus");
    platform->add_folder("F:\\Boş Klasör");
    const struct {
        const char* chosen;
        const char* game_dir;
        const char* mods_dir;
    } cases[] = {
        {"D:/Games/The Bus", "D:\\Games\\The Bus", "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods"},
        {"E:\\Oyunlar\\Şehir  Otobüsü Çağ\\The Bus", "E:\\Oyunlar\\Şehir  Otobüsü Çağ\\The Bus",
         "E:\\Oyunlar\\Şehir  Otobüsü Çağ\\The Bus\\TheBus\\Content\\Paks\\~mods"},
        // A sub-folder of the installation is kept as chosen; only the mods
        // folder's derivation climbs back out of it.
        {"D:\\Games\\The Bus\\.\\TheBus\\Content\\\\Paks\\x\\..\\", "D:\\Games\\The Bus\\TheBus\\Content\\Paks",
         "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods"},
        // A folder without the game is taken all the same.
        {"F:/Boş Klasör/", "F:\\Boş Klasör", "F:\\Boş Klasör\\TheBus\\Content\\Paks\\~mods"},
    };
    LauncherTestAccess w = open();
    for (const auto& c : cases) {
        dialogs.shown.clear();
        dialogs.folder_answers = {std::string(c.chosen)};
        press_browse();
        EXPECT_EQ(w.game_dir(), c.game_dir) << c.chosen;
        EXPECT_EQ(w.mods_dir(), c.mods_dir) << c.chosen;
        EXPECT_TRUE(platform->has_folder(c.mods_dir)) << c.chosen;
        EXPECT_EQ(w.config()["custom_game_dir"], c.game_dir) << c.chosen;
        // Letters beyond ASCII as themselves, backslashes doubled, "keep" first.
        EXPECT_EQ(platform->file(kConfig), "{\r\n  \"keep\": [\r\n    1,\r\n    \"ş\"\r\n  ],\r\n"
                                           "  \"custom_game_dir\": \"" + doubled_backslashes(c.game_dir) + "\"\r\n}")
            << c.chosen;
        EXPECT_EQ(entry_text(), c.game_dir) << c.chosen;
        ASSERT_EQ(dialogs.shown.size(), 2u) << c.chosen;
        EXPECT_EQ(dialogs.shown[0].kind, "folder");
        EXPECT_EQ(dialogs.shown[0].title, kChooserTitle);
        EXPECT_EQ(dialogs.shown[0].message, "");  // no starting folder
        EXPECT_EQ(dialogs.shown[0].parent, ".");
        EXPECT_EQ(dialogs.shown[1].kind, "info");
        EXPECT_EQ(dialogs.shown[1].title, "Dizin Kaydedildi");
        EXPECT_EQ(dialogs.shown[1].message, std::string("Oyun dizini güncellendi:\n") + c.game_dir);
        EXPECT_EQ(dialogs.shown[1].parent, ".");
    }
    EXPECT_EQ(out->lines_starting("Config"), "");
    EXPECT_EQ(out->lines_starting("Warning"), "");

    // Opening the view again shows the folder chosen last.
    open_settings();
    EXPECT_EQ(entry_text(), "F:\\Boş Klasör");
}

// The same folder chosen again is saved again and reported again.
TEST_F(SettingsView, ChoosingTheSameFolderAgainSavesAgain) {
    platform->add_folder("D:\\Games\\The Bus");
    LauncherTestAccess w = open();
    const std::string expected = "{\r\n  \"custom_game_dir\": \"D:\\\\Games\\\\The Bus\"\r\n}";
    for (int round = 0; round < 2; ++round) {
        platform->remove(kConfig);
        dialogs.folder_answers = {std::string("D:\\Games\\The Bus")};
        press_browse();
        EXPECT_EQ(platform->file(kConfig), expected) << round;
    }
    EXPECT_EQ(w.game_dir(), "D:\\Games\\The Bus");
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[3].title, "Dizin Kaydedildi");
}

// Cancelling (or a chooser that answers with nothing) changes nothing,
// saves nothing and says nothing; text typed into the entry is never used.
TEST_F(SettingsView, CancellingAndTypingChangeNothing) {
    const std::string file = "{\"custom_game_dir\": \"E:\\\\Kurulum\\\\The Bus\", \"x\": 1}";
    platform->add_folder("E:\\Kurulum\\The Bus");
    platform->add_file(kConfig, file);
    LauncherTestAccess w = open();
    const auto game_dir = w.game_dir();
    const std::string mods_dir = w.mods_dir();
    const core::Settings config = w.config();
    ASSERT_EQ(game_dir, "E:\\Kurulum\\The Bus");

    const std::string entry = tree().entry;
    call({entry, "delete", "0", "end"});
    call({entry, "insert", "0", "C:\\Elle Yazılan"});
    for (const std::optional<std::string>& answer : {std::optional<std::string>(), std::optional<std::string>("")}) {
        dialogs.shown.clear();
        dialogs.folder_answers = {answer};
        press_browse();
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].kind, "folder");
    }
    EXPECT_EQ(w.game_dir(), game_dir);
    EXPECT_EQ(w.mods_dir(), mods_dir);
    EXPECT_EQ(w.config(), config);
    EXPECT_EQ(platform->file(kConfig), file);
    EXPECT_FALSE(platform->has_folder("C:\\Elle Yazılan"));
    EXPECT_EQ(call({entry, "get"}), "C:\\Elle Yazılan");  // the entry is left as it was

    // Leaving and opening the view again loses the typed text.
    call({w.nav_buttons().at("news").path(), "invoke"});
    open_settings();
    EXPECT_EQ(entry_text(), "E:\\Kurulum\\The Bus");
    EXPECT_EQ(out->lines_starting("Config"), "");
}

// A settings file that cannot be written: the diagnostic line, the old file
// stays, and the choice still holds for this run, shown, and reported as
// not saved.
TEST_F(SettingsView, SaveFailureKeepsTheChoiceForThisRun) {
    const std::string file = "{\"custom_game_dir\": \"E:\\\\Eski\"}";
    platform->add_file(kConfig, file);
    platform->add_folder("D:\\Oyunlar\\The Bus");
    LauncherTestAccess w = open();
    platform->fail_writes(true);
    dialogs.folder_answers = {std::string("D:/Oyunlar/The Bus")};
    press_browse();
    EXPECT_EQ(out->lines_starting("Config"), "Config save error: [Errno 28] No space left on device\n");
    EXPECT_EQ(platform->file(kConfig), file);
    EXPECT_EQ(w.game_dir(), "D:\\Oyunlar\\The Bus");
    EXPECT_EQ(w.mods_dir(), "D:\\Oyunlar\\The Bus\\TheBus\\Content\\Paks\\~mods");
    EXPECT_EQ(w.config()["custom_game_dir"], "D:\\Oyunlar\\The Bus");
    EXPECT_EQ(entry_text(), "D:\\Oyunlar\\The Bus");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "warning");
    EXPECT_EQ(dialogs.shown[1].title, "Ayarlar Kaydedilemedi");
    EXPECT_EQ(dialogs.shown[1].message,
              "Oyun dizini bu oturum için değiştirildi, ancak ayarlar dosyası yazılamadı: "
              "[Errno 28] No space left on device");
    EXPECT_EQ(dialogs.shown[1].parent, ".");

    // Once the file can be written again, the next choice is saved and
    // confirmed as before.
    platform->fail_writes(false);
    dialogs.folder_answers = {std::string("D:\\Oyunlar\\The Bus")};
    press_browse();
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[3].title, "Dizin Kaydedildi");
    EXPECT_EQ(platform->file(kConfig), "{\r\n  \"custom_game_dir\": \"D:\\\\Oyunlar\\\\The Bus\"\r\n}");
}

// A late view result may clear the view area while the chooser is open: the
// choice still holds, is saved and reported, and nothing fails.
TEST_F(SettingsView, ViewClearedWhileChoosing) {
    platform->add_folder("D:\\Games\\The Bus");
    LauncherTestAccess w = open();
    const Widget entry(&tk(), tree().entry);
    hooked.while_choosing = [&] { w.window().clear_view(); };
    dialogs.folder_answers = {std::string("D:\\Games\\The Bus")};
    EXPECT_NO_THROW(w.settings().browse_game_dir(entry));
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(w.game_dir(), "D:\\Games\\The Bus");
    EXPECT_EQ(platform->file(kConfig), "{\r\n  \"custom_game_dir\": \"D:\\\\Games\\\\The Bus\"\r\n}");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, "Dizin Kaydedildi");
}

// The clear-cache button removes the launcher's own leftovers from the
// temporary folder, off the interface thread, and keeps everything else.
TEST_F(SettingsView, ClearCacheRemovesThreeLeftoversAndKeepsForeignFiles) {
    const std::string temp = platform->temp + "\\";
    const std::vector<std::string> ours = {"Velmora_Launcher_update_1765800000.exe",
                                           "Velmora_Launcher_update_1765800000_2.exe",
                                           "Velmora_Launcher_updater_1765800000.bat"};
    for (const auto& name : ours) platform->add_file(temp + name, "MZ");
    platform->add_file(temp + "Velmora_update_1.exe", "başka");
    platform->add_file(temp + "Steam_update_1765800000.exe", "başka");
    platform->add_file(kConfig, "{}");
    LauncherTestAccess w = open();
    call({tree().clear, "invoke"});
    ASSERT_TRUE(pump_until([&] { return !dialogs.shown.empty(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "info");
    EXPECT_EQ(dialogs.shown[0].title, "Önbellek");
    EXPECT_EQ(dialogs.shown[0].message, "Başlatıcı geçici indirme ve önbellek dosyaları başarıyla temizlendi.");
    EXPECT_EQ(dialogs.shown[0].parent, ".");
    for (const auto& name : ours) EXPECT_FALSE(platform->file(temp + name)) << name;
    EXPECT_EQ(platform->file(temp + "Velmora_update_1.exe"), "başka");
    EXPECT_EQ(platform->file(temp + "Steam_update_1765800000.exe"), "başka");
    EXPECT_EQ(platform->file(kConfig), "{}");
    EXPECT_TRUE(w.views_container().children().size() == 1);
}

TEST_F(SettingsView, ClearCacheSaysHowManyFilesAreInUse) {
    const std::string temp = platform->temp + "\\";
    platform->add_file(temp + "Velmora_Launcher_update_1765800000.exe", "MZ");
    platform->add_file(temp + "Velmora_Launcher_updater_1765800000.bat", "@echo off");
    platform->set_in_use(temp + "Velmora_Launcher_update_1765800000.exe", true);
    open();
    call({tree().clear, "invoke"});
    ASSERT_TRUE(pump_until([&] { return !dialogs.shown.empty(); }));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, "warning");
    EXPECT_EQ(dialogs.shown[0].title, "Önbellek");
    EXPECT_EQ(dialogs.shown[0].message, "1 geçici dosya kullanımda olduğu için silinemedi.");
    EXPECT_TRUE(platform->file(temp + "Velmora_Launcher_update_1765800000.exe"));
    EXPECT_FALSE(platform->file(temp + "Velmora_Launcher_updater_1765800000.bat"));
}

// On Linux the chooser answers with a host path. It becomes Windows path
// text, which the host platform maps straight back: the mods folder and the
// settings file land on the host, and the next start uses the choice.
TEST_F(SettingsView, HostFolderFromTheLinuxChooserWorksEndToEnd) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("velmora-settings-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    // A detected game under the drive root, so start-up never falls back to
    // the real home folder.
    fs::create_directories(scratch / "drives" / "D" / "Games" / "The Bus");
    const fs::path chosen = scratch / "Oyun Klasörü" / "The Bus";
    fs::create_directories(chosen);
    fs::create_directories(scratch / "appdata" / "Velmora");
    const std::string config_file = (scratch / "appdata" / "Velmora" / "launcher_config.json").string();
    auto* os = kept_for_the_program<platform::PosixPlatform>((scratch / "drives").string());

    LauncherTestAccess w = open(*os, config_file);
    EXPECT_EQ(w.game_dir(), "D:\\Games\\The Bus");
    dialogs.folder_answers = {chosen.string() + "/"};
    press_browse();

    const std::string as_windows = core::normalize_path(chosen.string());
    ASSERT_EQ(w.game_dir(), as_windows);
    EXPECT_EQ(as_windows.find('/'), std::string::npos);
    EXPECT_TRUE(fs::is_directory(chosen / "TheBus" / "Content" / "Paks" / "~mods"));
    EXPECT_EQ(w.mods_dir(), as_windows + "\\TheBus\\Content\\Paks\\~mods");
    std::ifstream saved(config_file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, "{\r\n  \"custom_game_dir\": \"" + doubled_backslashes(as_windows) + "\"\r\n}");
    EXPECT_EQ(out->lines_starting("Config"), "");

    launcher_.reset();
    TkTest::TearDown();
    LauncherTestAccess next = open(*os, config_file);
    EXPECT_EQ(next.game_dir(), as_windows);
    EXPECT_EQ(entry_text(), as_windows);
    launcher_.reset();
    fs::remove_all(scratch);
}

// On the real file system: the settings file's place is taken by a folder,
// which no rename can replace, whoever runs the launcher (root included,
// where a read-only folder would not stop the write). The warning names the
// system's reason; the folder, and the choice for this run, stay.
TEST_F(SettingsView, UnwritableSettingsOnTheRealFileSystemShowTheWarning) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("velmora-unsaved " + std::to_string(::getpid()) + " ş!");
    fs::remove_all(scratch);
    fs::create_directories(scratch / "drives" / "D" / "Games" / "The Bus");
    const fs::path settings = scratch / "appdata" / "Velmora";
    fs::create_directories(settings / "launcher_config.json");
    auto* os = kept_for_the_program<platform::PosixPlatform>((scratch / "drives").string());

    LauncherTestAccess w = open(*os, (settings / "launcher_config.json").string());
    dialogs.folder_answers = {std::string("D:\\Games\\The Bus")};
    press_browse();
    EXPECT_EQ(w.game_dir(), "D:\\Games\\The Bus");
    EXPECT_EQ(entry_text(), "D:\\Games\\The Bus");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].kind, "warning");
    EXPECT_EQ(dialogs.shown[1].title, "Ayarlar Kaydedilemedi");
    const std::string intro = "Oyun dizini bu oturum için değiştirildi, ancak ayarlar dosyası yazılamadı: ";
    ASSERT_EQ(dialogs.shown[1].message.rfind(intro, 0), 0u) << dialogs.shown[1].message;
    const std::string reason = dialogs.shown[1].message.substr(intro.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(out->lines_starting("Config"), "Config save error: " + reason + "\n");
    EXPECT_TRUE(fs::is_directory(settings / "launcher_config.json"));
    // No half-written sibling is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(settings)) ++entries;
    EXPECT_EQ(entries, 1u);
    launcher_.reset();
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// "🧾  Destek Raporu Oluştur": the report of a mods folder of two hundred
// files is made in the background, its hashing shown beside the button, and
// ends in the Downloads folder (here the settings folder: the in-memory
// Windows has no known folder) with the box that names it and its folder
// opened; the REST key is in no byte of it.
TEST_F(SettingsView, TheSupportReportButtonShowsProgressThenTheReport) {
    platform->add_folder("D:\\Games\\The Bus");
    const std::string mods = "D:\\Games\\The Bus\\TheBus\\Content\\Paks\\~mods";
    for (int i = 0; i < 200; ++i)
        platform->add_file(mods + "\\Kestrava Haritası!\\dosya " + std::to_string(i) + ".pak",
                           std::string(20000 + i, 'k'));
    backend->rest_key = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.destek-anahtari";
    platform->add_file(kConfig, "{\r\n  \"custom_game_dir\": \"D:\\\\Games\\\\The Bus\"\r\n}\r\n");
    LauncherTestAccess w = open();
    ASSERT_EQ(w.mods_dir(), mods);
    const Tree t = tree();
    EXPECT_EQ(cget(t.report, "-text"), "🧾  Destek Raporu Oluştur");
    EXPECT_EQ(cget(t.report, "-cursor"), "hand2");
    EXPECT_EQ(cget(t.report_status, "-text"), "");

    dialogs.shown.clear();
    call({t.report, "invoke"});
    call({t.report, "invoke"});  // a second press while it runs starts nothing
    std::vector<std::string> seen;
    ASSERT_TRUE(pump_until(
        [&] {
            const std::string now = cget(t.report_status, "-text");
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            return !dialogs.shown.empty() && dialogs.shown.back().kind == "info";
        },
        std::chrono::seconds(20)));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Destek raporu hazırlanıyor… %0");
    for (const std::string& text : seen)
        EXPECT_TRUE(text.empty() || text.rfind("Destek raporu hazırlanıyor… %", 0) == 0) << text;
    EXPECT_EQ(cget(t.report_status, "-text"), "");

    // The folder is opened, then the box names the archive.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "url");
    EXPECT_EQ(dialogs.shown[0].message, std::string(kAppData) + "\\Velmora");
    EXPECT_EQ(dialogs.shown[1].title, "Destek Raporu");
    const std::string prefix = "Destek raporu hazır: " + std::string(kAppData) + "\\Velmora\\velmora-destek-";
    ASSERT_EQ(dialogs.shown[1].message.rfind(prefix, 0), 0u) << dialogs.shown[1].message;
    const std::string path = dialogs.shown[1].message.substr(std::string("Destek raporu hazır: ").size());
    EXPECT_EQ(path.size(), prefix.size() - std::string("Destek raporu hazır: ").size() + 19);  // yyyyMMdd-HHmmss.zip
    const std::optional<std::string> archive = platform->file(path);
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(archive->find(backend->rest_key), std::string::npos);
    EXPECT_EQ(archive->rfind("PK\x03\x04", 0), 0u);
    EXPECT_EQ(out->text().find("Support report error"), std::string::npos) << out->text();
}

}  // namespace
}  // namespace velmora::testing
