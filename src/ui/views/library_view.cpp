// The library view: a header for the game with its start button, and one
// card per mod in the user's library, fetched in the background.
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "launcher/game_detector.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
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

// Body of the fetch thread. It touches no widget and no field of the window:
// the list goes back to the user-interface thread through `post`.
void load_worker(const launcher::BackendConfig& backend, const launcher::UserIdentity& identity, std::ostream& out,
                 const tk::HandOff& post, std::function<void(json)> deliver) {
    json list = library_list(launcher::fetch_user_library(backend, identity, out));
    post.post([deliver = std::move(deliver), list = std::move(list)]() mutable { deliver(std::move(list)); });
}

}  // namespace

void VelmoraLauncher::show_library_view() {
    open_fetching_view("library", "Kütüphanem • Aktif Modlarım", "Kütüphaneniz taranıyor...");
    // The identity reads the platform, which only this thread may use.
    std::thread(load_worker, context.backend, launcher::make_user_identity(context.platform, context.backend),
                std::ref(context.out), handoff,
                [this](json list) {
                    user_library = std::move(list);
                    render_library_items();
                })
        .detach();
}

void VelmoraLauncher::render_library_items() {
    clear_view();

    Widget hero_bar = create_card(interp, views_container, 20, 16);
    hero_bar.pack({"-fill", "x", "-pady", tk::Obj::list({0, 16})});

    Widget info_frame = Widget::create(interp, "frame", hero_bar, {"-bg", BG_CARD});
    info_frame.pack({"-side", "left"});
    Widget::create(interp, "label", info_frame,
                   {"-text", "The Bus (Steam)", "-font", tk::font(13, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-anchor", "w"});
    const std::string status = game_dir && !game_dir->empty()
                                   ? "Kurulum: " + *game_dir
                                   : "Steam Kütüphanesinde The Bus (App ID: 491560) algılandı";
    Widget::create(interp, "label", info_frame,
                   {"-text", status, "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED})
        .pack({"-anchor", "w"});

    Widget play_the_bus_btn = Widget::create(
        interp, "button", hero_bar,
        {"-text", "🟢  OYUNA GİR (THE BUS)", "-font", tk::font(11, true), "-bg", ACCENT_GREEN, "-fg", "#ffffff",
         "-activebackground", ACCENT_GREEN_DARK, "-activeforeground", "#ffffff", "-bd", 0, "-padx", 20, "-pady", 10,
         "-cursor", HAND_CURSOR});
    play_the_bus_btn.on_command([this](const tk::CommandArgs&) { handle_launch_game(); });
    play_the_bus_btn.pack({"-side", "right"});

    // Entries that are not objects are no mod records and get no card.
    bool any_record = false;
    if (user_library.is_array())
        for (const json& mod : user_library) any_record = any_record || mod.is_object();

    if (!any_record) {
        Widget empty_frame = create_card(interp, views_container, 30, 50);
        empty_frame.pack({"-fill", "both", "-expand", 1});
        Widget::create(interp, "label", empty_frame,
                       {"-text", "Kütüphanenizde Henüz Aktif Mod Bulunmuyor", "-font", tk::font(15, true), "-bg",
                        BG_CARD, "-fg", TEXT_DARK})
            .pack({"-pady", tk::Obj::list({0, 8})});
        return;
    }

    Widget cards_container = Widget::create(interp, "frame", views_container, {"-bg", BG_APP});
    cards_container.pack({"-fill", "both", "-expand", 1});
    for (const json& mod : user_library)
        if (mod.is_object()) create_mod_card(cards_container, mod);
}

void VelmoraLauncher::create_mod_card(const Widget& parent, const json& mod) {
    const std::string title = core::field_text(mod, "title", "Kestrava Modu");
    const std::string description = core::field_text(mod, "description", "1:1 Ölçekli Kestrava ZENTA Hatları");
    const std::string version = core::field_text(mod, "version", "v1.0.0");

    Widget card = create_card(interp, parent, 20, 16);
    card.pack({"-fill", "x", "-pady", 6});

    Widget left_side = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    left_side.pack({"-side", "left", "-fill", "both", "-expand", 1});
    Widget::create(interp, "label", left_side,
                   {"-text", title, "-font", tk::font(12, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-anchor", "w"});
    Widget::create(interp, "label", left_side,
                   {"-text", description, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_MUTED})
        .pack({"-anchor", "w", "-pady", tk::Obj::list({2, 6})});
    Widget meta_frame = Widget::create(interp, "frame", left_side, {"-bg", BG_CARD});
    meta_frame.pack({"-anchor", "w"});
    Widget::create(interp, "label", meta_frame,
                   {"-text", "Sürüm: " + version, "-font", tk::font(8, true), "-bg", "#f1f5f9", "-fg", TEXT_BODY,
                    "-padx", 6, "-pady", 2})
        .pack({"-side", "left", "-padx", tk::Obj::list({0, 6})});

    Widget btn_frame = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    btn_frame.pack({"-side", "right", "-padx", 6});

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
}

void VelmoraLauncher::handle_launch_game() {
    const launcher::LaunchResult result = launcher::launch_game(context.platform, game_dir, context.out);
    if (result.success)
        context.dialogs.show_info("The Bus Başlatılıyor", result.message + "\n\nİyi yolculuklar dileriz!",
                                  root.path());
    else
        context.dialogs.show_warning("Başlatma Uyarısı", result.message, root.path());
}

}  // namespace velmora::ui
