// The library view: a header for the game with its start button, and one
// card per mod in the user's library, fetched in the background.
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <memory>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "launcher/game_detector.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"
#include "ui/views/mod_check_action.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;
using tk::Widget;

// The list a library reply stands for: an object's `library` array, or a
// bare array as it is. Anything else (no `library`, a `library` that is
// null or not an array, a number, a text) is an empty library.
json library_list(json reply) {
    if (reply.is_array()) return reply;
    if (reply.is_object()) {
        auto library = reply.find("library");
        if (library != reply.end() && library->is_array()) return std::move(*library);
    }
    return json::array();
}

// Fixed room in a card besides its text column: the highlight border and the
// inner padding on both sides.
int card_frame_room(int padx) { return 2 * (padx + 1); }

}  // namespace

void VelmoraLauncher::show_library_view() {
    // The identity reads the platform, which only this thread may use; the
    // worker gets copies of everything it needs.
    open_fetching_view(
        "library", "Kütüphaneniz taranıyor...",
        [backend = context.backend, identity = launcher::make_user_identity(context.platform, context.backend),
         &out = context.out] { return library_list(launcher::fetch_user_library(backend, identity, out)); },
        [this](json list) {
            user_library = std::move(list);
            render_library_items();
        });
}

void VelmoraLauncher::render_library_items() {
    clear_view();

    Widget hero_bar = create_card(interp, views_container, 20, 16);

    // The start button first, so it keeps its size whatever the path.
    Widget play_the_bus_btn = Widget::create(
        interp, "button", hero_bar,
        {"-text", "🟢  OYUNA GİR (THE BUS)", "-font", tk::font(11, true), "-bg", ACCENT_GREEN, "-fg", "#ffffff",
         "-activebackground", ACCENT_GREEN_DARK, "-activeforeground", "#ffffff", "-bd", 0, "-padx", 20, "-pady", 10,
         "-cursor", HAND_CURSOR});
    play_the_bus_btn.on_command([this](const tk::CommandArgs&) { handle_launch_game(); });
    play_the_bus_btn.pack({"-side", "right"});

    Widget info_frame = Widget::create(interp, "frame", hero_bar, {"-bg", BG_CARD});
    info_frame.pack({"-side", "left"});
    Widget::create(interp, "label", info_frame,
                   {"-text", "The Bus (Steam)", "-font", tk::font(13, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-anchor", "w"});
    const bool known = game_dir && !game_dir->empty();
    const std::string folder = known ? *game_dir : std::string();
    const std::string status =
        known ? "Kurulum: " + folder : "Steam Kütüphanesinde The Bus (App ID: " + std::string(launcher::STEAM_APP_ID) + ") algılandı";
    Widget status_lbl = Widget::create(interp, "label", info_frame,
                                       {"-text", status, "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    status_lbl.pack({"-anchor", "w"});
    content.add(hero_bar, {Placement::Fill::x, 0, 16}, [status_lbl, play_the_bus_btn, known, folder, status](int width) {
        if (!known) return;
        // A long install path is shortened in the middle; the settings view
        // and the tooltip show it whole.
        const int room = width - card_frame_room(20) - requested_width(play_the_bus_btn) - 8;
        const std::string shown = fit_path(status_lbl.interp(), tk::font(8), "Kurulum: ", folder, room);
        status_lbl.configure({"-text", shown});
        set_tooltip(status_lbl, shown == status ? std::string() : folder);
    });

    // Entries that are not objects are no mod records and get no card.
    std::vector<std::size_t> records;
    if (user_library.is_array())
        for (std::size_t i = 0; i < user_library.size(); ++i)
            if (user_library[i].is_object()) records.push_back(i);

    if (records.empty()) {
        Widget empty_frame = create_card(interp, views_container, 30, 50);
        Widget::create(interp, "label", empty_frame,
                       {"-text", "Kütüphanenizde Henüz Aktif Mod Bulunmuyor", "-font", tk::font(15, true), "-bg",
                        BG_CARD, "-fg", TEXT_DARK})
            .pack({"-pady", tk::Obj::list({0, 8})});
        content.add(empty_frame, {Placement::Fill::both, 0, 0});
        return;
    }

    // Cards are drawn a slice at a time, so a big library keeps the window
    // answering. The list is read in place (a copy of a deeply nested reply
    // would recurse once per level): a new list always comes with a new
    // render, which stops the slices of this one.
    draw_in_slices(records.size(), [this, records](std::size_t i) {
        if (!user_library.is_array() || records[i] >= user_library.size()) return;
        const json& mod = user_library[records[i]];
        if (mod.is_object()) create_mod_card(views_container, mod);
    });
}

void VelmoraLauncher::create_mod_card(const Widget& parent, const json& mod) {
    const std::string title = core::field_text(mod, "title", "Kestrava Modu");
    const std::string description = core::field_text(mod, "description", "1:1 Ölçekli Kestrava ZENTA Hatları");
    const std::string version = core::field_text(mod, "version", "v1.0.0");

    Widget card = create_card(interp, parent, 20, 16);

    // The buttons first: they keep their size, the texts wrap in what is left.
    Widget btn_frame = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    btn_frame.pack({"-side", "right", "-padx", 6});

    // The file check's button; its action is hooked here.
    Widget verify_btn = Widget::create(interp, "button", btn_frame,
                                       {"-text", "🛠️  Dosyaları Doğrula", "-font", tk::font(8, true), "-bg",
                                        "#f8fafc", "-fg", TEXT_BODY, "-bd", 1, "-relief", "solid", "-padx", 12,
                                        "-pady", 7, "-cursor", HAND_CURSOR});
    attach_mod_check(*this, verify_btn, launcher::read_file_list(mod), title);
    verify_btn.pack({"-side", "left", "-padx", 4});

    Widget play_btn = Widget::create(interp, "button", btn_frame,
                                     {"-text", "🟢  OYUNA GİR", "-font", tk::font(9, true), "-bg", ACCENT_GREEN,
                                      "-fg", "#ffffff", "-activebackground", ACCENT_GREEN_DARK, "-bd", 0, "-padx", 16,
                                      "-pady", 8, "-cursor", HAND_CURSOR});
    play_btn.on_command([this](const tk::CommandArgs&) { handle_launch_game(); });
    play_btn.pack({"-side", "left", "-padx", 4});

    Widget left_side = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    left_side.pack({"-side", "left", "-fill", "both", "-expand", 1});
    Widget title_lbl = Widget::create(interp, "label", left_side,
                                      {"-text", title, "-font", tk::font(12, true), "-bg", BG_CARD, "-fg", TEXT_DARK,
                                       "-justify", "left"});
    title_lbl.pack({"-anchor", "w"});
    Widget description_lbl = Widget::create(interp, "label", left_side,
                                            {"-text", description, "-font", tk::font(9), "-bg", BG_CARD, "-fg",
                                             TEXT_MUTED, "-justify", "left"});
    description_lbl.pack({"-anchor", "w", "-pady", tk::Obj::list({2, 6})});
    Widget meta_frame = Widget::create(interp, "frame", left_side, {"-bg", BG_CARD});
    meta_frame.pack({"-anchor", "w"});
    Widget::create(interp, "label", meta_frame,
                   {"-text", "Sürüm: " + version, "-font", tk::font(8, true), "-bg", "#f1f5f9", "-fg", TEXT_BODY,
                    "-padx", 6, "-pady", 2})
        .pack({"-side", "left", "-padx", tk::Obj::list({0, 6})});

    const int buttons = requested_width(verify_btn) + requested_width(play_btn) + 4 * 4 + 2 * 6;
    if (parent.path() != views_container.path()) {
        card.pack({"-fill", "x", "-pady", 6});
        return;
    }
    content.add(card, {Placement::Fill::x, 6, 6},
                [title_lbl, description_lbl, title, description, buttons](int width) {
                    const int room = width - card_frame_room(20) - buttons;
                    fit_label(title_lbl, tk::font(12, true), title, room, 2);
                    fit_label(description_lbl, tk::font(9), description, room, 3);
                });
}

void VelmoraLauncher::handle_launch_game() {
    // The start runs on a worker (the shell's opener may take seconds to
    // answer); its outcome comes back through the hand-off.
    std::thread([&platform = context.platform, folder = game_dir, &out = context.out, post = handoff, this] {
        const launcher::LaunchResult result = launcher::launch_game(platform, folder, out);
        post.post([this, result] {
            if (result.success)
                context.dialogs.show_info("The Bus Başlatılıyor", result.message + "\n\nİyi yolculuklar dileriz!",
                                          root.path());
            else
                context.dialogs.show_warning("Başlatma Uyarısı", result.message, root.path());
        });
    }).detach();
}

}  // namespace velmora::ui
