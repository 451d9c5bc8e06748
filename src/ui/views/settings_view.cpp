#include "ui/views/settings_view.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "core/path_style.hpp"
#include "launcher/game/game_detector.hpp"
#include "launcher/backend/backend_config.hpp"
#include "launcher/update/temp_cleanup.hpp"
#include "launcher/user_folders.hpp"
#include "net/request_failures.hpp"
#include "support/game_facts.hpp"
#include "support/support_report.hpp"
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

constexpr const char* SUPPORT_REPORT_BUTTON = "🧾  Destek Raporu Oluştur";
constexpr const char* SUPPORT_REPORT_PROGRESS = "Destek raporu hazırlanıyor… %";
constexpr const char* SUPPORT_REPORT_TITLE = "Destek Raporu";
constexpr const char* SUPPORT_REPORT_READY = "Destek raporu hazır: ";
constexpr const char* SUPPORT_REPORT_FAILED = "Destek raporu oluşturulamadı.";

// One support report at a time, as for the clean-up.
std::atomic<bool> report_running{false};
struct RunningReport {
    ~RunningReport() { report_running.store(false); }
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
    build_support_row(card);
    host_.area.add(card, {Placement::Fill::both, 0, 0});
}

void SettingsView::build_support_row(const Widget& card) {
    tk::Interp& tcl = interp();
    Widget row = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    row.pack({"-fill", "x", "-pady", Obj::list({px(8), 0})});
    Widget report_btn = quiet_button(tcl, row, SUPPORT_REPORT_BUTTON, tk::font(8, true), 7);
    report_btn.pack({"-side", "left"});
    Widget status = Widget::create(tcl, "label", row,
                                   {"-text", "", "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED, "-anchor", "w"});
    status.pack({"-side", "left", "-fill", "x", "-expand", 1, "-padx", Obj::list({px(10), 0})});
    report_btn.on_command([this, status](const tk::CommandArgs&) { make_support_report(status); });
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

void SettingsView::make_support_report(const tk::Widget& status) {
    if (report_running.exchange(true)) return;
    const LauncherContext& context = host_.context;
    const LauncherState& state = host_.state;
    support::ReportRequest request;
    request.settings_file = context.config_file;
    request.secret = context.backend.rest_key;
    request.facts.launcher_version = launcher::CURRENT_LAUNCHER_VERSION;
    request.facts.display_scale = std::to_string(std::lround(display_scale() * 100)) + " %";
    request.facts.game_dir = state.game_dir;
    request.facts.mods_dir = state.mods_dir;
    request.facts.game_running = support::game_is_running();
    request.failures = net::request_failures().last();
    request.now = std::chrono::system_clock::now();
    request.utc_offset = context.platform.utc_offset(request.now);
    const auto show = [status](const std::string& text) {
        if (status.exists()) status.configure({"-text", text});
    };
    show(std::string(SUPPORT_REPORT_PROGRESS) + "0");
    const Round round = lifetime_.current();
    const Background& background = host_.background;
    background.run(
        round, "Support report error: ",
        [&platform = context.platform, request, background, round, show](const CancelFlag& cancel) mutable {
            const RunningReport mark;
            // The folders are looked up here: reading the desktop's folder
            // list is file work, kept off the interface thread.
            request.log_folder = launcher::log_folder(platform);
            request.target_folder = launcher::downloads_folder(platform);
            return support::write_support_report(
                platform, request,
                [&](int percent) {
                    background.deliver(round, [show, percent] {
                        show(std::string(SUPPORT_REPORT_PROGRESS) + std::to_string(percent));
                    });
                },
                cancel.get());
        },
        [show, &platform = context.platform, &dialogs = context.dialogs,
         parent = host_.dialog_parent](const std::optional<std::string>& path) {
            show("");
            if (!path) return;
            // The shell shows the folder as it opens web addresses.
            dialogs.open_url(core::parent_path(platform.path_style(), *path));
            dialogs.show_info(SUPPORT_REPORT_TITLE, std::string(SUPPORT_REPORT_READY) + *path, parent);
        },
        [show, &dialogs = context.dialogs, parent = host_.dialog_parent] {
            show("");
            dialogs.show_error(SUPPORT_REPORT_TITLE, SUPPORT_REPORT_FAILED, parent);
        });
}

}  // namespace velmora::ui
