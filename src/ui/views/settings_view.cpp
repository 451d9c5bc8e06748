// The settings view: the game folder chosen by hand and the clear-cache
// button. Built at once, nothing to fetch.
#include <optional>
#include <string>

#include "core/path_style.hpp"
#include "launcher/game_detector.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Obj;
using tk::Widget;

constexpr const char* NO_FOLDER_TEXT = "Tespit Edilemedi";

// Replaces the entry's whole text. The text goes in as one argument, so a
// path holding brackets or dollar signs shows literally.
void set_entry_text(const Widget& entry, const std::string& text) {
    entry.interp()(entry.path(), "delete", 0, "end");
    entry.interp()(entry.path(), "insert", 0, text);
}

}  // namespace

void VelmoraLauncher::show_settings_view() {
    open_view("settings");

    Widget card = create_card(interp, views_container, 24, 24);

    Widget::create(interp, "label", card,
                   {"-text", "The Bus Oyun Kurulum Dizini", "-font", tk::font(11, true), "-bg", BG_CARD, "-fg",
                    TEXT_DARK})
        .pack({"-anchor", "w"});
    Widget::create(interp, "label", card,
                   {"-text", "Mod dosyalarının kurulacağı ana oyun dizinini manuel olarak da belirtebilirsiniz.",
                    "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED})
        .pack({"-anchor", "w", "-pady", Obj::list({2, 8})});

    Widget dir_frame = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    dir_frame.pack({"-fill", "x", "-pady", Obj::list({0, 20})});

    // The button first, so it keeps its size; the entry takes the width left.
    Widget browse_btn = Widget::create(interp, "button", dir_frame,
                                       {"-text", "Gözat...", "-font", tk::font(9, true), "-bg", "#f1f5f9", "-fg",
                                        TEXT_BODY, "-bd", 0, "-padx", 14, "-pady", 6, "-cursor", HAND_CURSOR});
    browse_btn.pack({"-side", "right"});

    // The entry only shows the folder (the whole path, however long): its
    // text is never read back.
    Widget dir_entry = Widget::create(interp, "entry", dir_frame,
                                      {"-font", tk::font(9), "-bg", "#f8fafc", "-fg", TEXT_DARK, "-bd", 1, "-relief",
                                       "solid", "-highlightbackground", BORDER_COLOR});
    set_entry_text(dir_entry, game_dir && !game_dir->empty() ? *game_dir : NO_FOLDER_TEXT);
    dir_entry.pack({"-side", "left", "-fill", "x", "-expand", 1, "-ipady", 6, "-padx", Obj::list({0, 8})});
    browse_btn.on_command([this, dir_entry](const tk::CommandArgs&) { browse_game_dir(dir_entry); });

    Widget::create(interp, "frame", card, {"-bg", BORDER_LIGHT, "-height", 1}).pack({"-fill", "x", "-pady", 16});

    Widget clear_btn = Widget::create(interp, "button", card,
                                      {"-text", "🧹  Önbelleği Temizle", "-font", tk::font(8, true), "-bg", "#f1f5f9",
                                       "-fg", TEXT_BODY, "-bd", 0, "-padx", 14, "-pady", 7, "-cursor", HAND_CURSOR});
    clear_btn.on_command([this](const tk::CommandArgs&) { clear_cache(); });
    clear_btn.pack({"-anchor", "w", "-pady", Obj::list({16, 0})});
    content.add(card, {Placement::Fill::both, 0, 0});
}

void VelmoraLauncher::browse_game_dir(const tk::Widget& dir_entry) {
    const std::optional<std::string> chosen =
        context.dialogs.choose_folder("The Bus Oyun Klasörünü Seçin", "", root.path());
    if (!chosen || chosen->empty()) return;

    // A text operation only, with the rules of the platform's paths (Windows:
    // slashes become backslashes), "." and ".." go. Whether the folder holds
    // the game is not checked.
    const std::string path = core::normalize_path(context.platform.path_style(), *chosen);
    game_dir = path;
    mods_dir = launcher::get_game_mods_directory(context.platform, game_dir, context.out);
    config["custom_game_dir"] = path;
    save_config();

    // Events keep flowing while the chooser is open: a late view result may
    // have cleared the view area, entry included, and the window may be gone.
    if (!interp.root_exists()) return;
    if (dir_entry.exists()) set_entry_text(dir_entry, path);
    context.dialogs.show_info("Dizin Kaydedildi", "Oyun dizini güncellendi:\n" + path, root.path());
}

}  // namespace velmora::ui
