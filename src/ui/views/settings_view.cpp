#include "ui/views/settings_view.hpp"

#include <atomic>
#include <optional>
#include <string>

#include "core/path_style.hpp"
#include "launcher/game/game_detector.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/services/mod_installer.hpp"
#include "ui/services/notice.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

constexpr const char* NO_FOLDER_TEXT = "Tespit Edilemedi";
constexpr const char* SAVE_FAILED_TITLE = "Ayarlar Kaydedilemedi";
const std::string SAVE_FAILED_TEXT =
    "Oyun dizini bu oturum için değiştirildi, ancak ayarlar dosyası yazılamadı: ";

// One clean-up at a time: a second press while one runs does nothing. The
// worker clears it, so a window closed meanwhile leaves no stale mark.
std::atomic<bool> cleanup_running{false};

// Clears the mark when the worker is done, however it ends.
struct RunningMark {
    ~RunningMark() { cleanup_running.store(false); }
};

// Replaces the entry's whole text. The text goes in as one argument, so a
// path holding brackets or dollar signs shows literally.
void set_entry_text(const Widget& entry, const std::string& text) {
    entry.interp()(entry.path(), "delete", 0, "end");
    entry.interp()(entry.path(), "insert", 0, text);
}

// A quiet button: light grey, no border; `pady` in layout pixels.
Widget quiet_button(tk::Interp& interp, const Widget& parent, const char* text, const Obj& font, int pady) {
    return Widget::create(interp, "button", parent,
                          {"-text", text, "-font", font, "-bg", BG_QUIET_BUTTON, "-fg", TEXT_BODY, "-bd", 0, "-padx",
                           px(14), "-pady", px(pady), "-cursor", HAND_CURSOR});
}

}  // namespace

void SettingsView::open() {
    tk::Interp& tcl = interp();
    Widget card = create_card(tcl, host_.area.canvas(), SETTINGS_CARD);

    Widget::create(tcl, "label", card,
                   {"-text", "The Bus Oyun Kurulum Dizini", "-font", tk::font(11, true), "-bg", BG_CARD, "-fg",
                    TEXT_DARK})
        .pack({"-anchor", "w"});
    Widget::create(tcl, "label", card,
                   {"-text", "Mod dosyalarının kurulacağı ana oyun dizinini manuel olarak da belirtebilirsiniz.",
                    "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED})
        .pack({"-anchor", "w", "-pady", Obj::list({px(2), px(8)})});
    build_folder_row(card);

    Widget::create(tcl, "frame", card, {"-bg", BORDER_LIGHT, "-height", px(1)}).pack({"-fill", "x", "-pady", px(16)});

    Widget clear_btn = quiet_button(tcl, card, "🧹  Önbelleği Temizle", tk::font(8, true), 7);
    clear_btn.on_command([this](const tk::CommandArgs&) { clear_cache(); });
    clear_btn.pack({"-anchor", "w", "-pady", Obj::list({px(16), 0})});
    host_.area.add(card, {Placement::Fill::both, 0, 0});
}

void SettingsView::build_folder_row(const Widget& card) {
    tk::Interp& tcl = interp();
    Widget dir_frame = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    dir_frame.pack({"-fill", "x", "-pady", Obj::list({0, px(20)})});

    // The button first, so it keeps its size; the entry takes the width left.
    Widget browse_btn = quiet_button(tcl, dir_frame, "Gözat...", tk::font(9, true), 6);
    browse_btn.pack({"-side", "right"});

    // The entry only shows the folder (the whole path, however long): its
    // text is never read back.
    Widget dir_entry = Widget::create(tcl, "entry", dir_frame,
                                      {"-font", tk::font(9), "-bg", BG_FIELD, "-fg", TEXT_DARK, "-bd", px(1), "-relief",
                                       "solid", "-highlightbackground", BORDER_COLOR});
    const std::optional<std::string>& game_dir = host_.state.game_dir;
    set_entry_text(dir_entry, game_dir && !game_dir->empty() ? *game_dir : NO_FOLDER_TEXT);
    dir_entry.pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", px(6), "-padx", Obj::list({0, px(8)})});
    browse_btn.on_command([this, dir_entry](const tk::CommandArgs&) { browse_game_dir(dir_entry); });
}

void SettingsView::browse_game_dir(const tk::Widget& dir_entry) {
    const LauncherContext& context = host_.context;
    const std::optional<std::string> chosen =
        context.dialogs.choose_folder("The Bus Oyun Klasörünü Seçin", "", host_.dialog_parent);
    if (!chosen || chosen->empty()) return;

    // A text operation only, with the rules of the platform's paths (Windows:
    // slashes become backslashes), "." and ".." go. Whether the folder holds
    // the game is not checked.
    const std::string path = core::normalize_path(context.platform.path_style(), *chosen);
    LauncherState& state = host_.state;
    state.game_dir = path;
    state.mods_dir = launcher::get_game_mods_directory(context.platform, state.game_dir, context.out);
    // Installs go to the new mods folder from now on.
    if (state.installer) state.installer->use_mods_dir(state.mods_dir);
    state.config["custom_game_dir"] = path;
    const std::optional<std::string> not_saved = host_.save_config();

    // Events keep flowing while the chooser is open: a late view result may
    // have cleared the view area, entry included, and the window may be gone.
    if (!interp().root_exists()) return;
    if (dir_entry.exists()) set_entry_text(dir_entry, path);
    // The choice holds for this run either way; only a saved one is said
    // to be saved.
    if (not_saved)
        context.dialogs.show_warning(SAVE_FAILED_TITLE, SAVE_FAILED_TEXT + *not_saved, host_.dialog_parent);
    else
        context.dialogs.show_info("Dizin Kaydedildi", "Oyun dizini güncellendi:\n" + path, host_.dialog_parent);
}

void SettingsView::clear_cache() {
    if (cleanup_running.exchange(true)) return;
    host_.background.run(
        lifetime_.current(), "Cache clean-up error: ",
        [&platform = host_.context.platform] {
            const RunningMark mark;
            return launcher::clean_temporary_files(platform);
        },
        [&dialogs = host_.context.dialogs, parent = host_.dialog_parent](const launcher::CleanupResult& result) {
            show_notice(dialogs, launcher::cleanup_notice(result), parent);
        });
}

}  // namespace velmora::ui
