#include "ui/views/library_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "launcher/backend/api_client.hpp"
#include "launcher/game/game_detector.hpp"
#include "launcher/product.hpp"
#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/services/mod_installer.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"
#include "ui/views/mod_card.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;
using tk::Widget;

const std::string STEAM_STATUS =
    "Steam Kütüphanesinde The Bus (App ID: " + std::string(launcher::STEAM_APP_ID) + ") algılandı";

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

}  // namespace

void LibraryView::open() {
    // The identity reads the platform, which only this thread may use; the
    // worker gets copies of everything it needs.
    const LauncherContext& context = host_.context;
    fetch(
        "Kütüphaneniz taranıyor...", "Library fetch error: ",
        [backend = context.backend, identity = launcher::make_user_identity(context.platform, context.backend),
         &out = context.out, place = kept_place(launcher::KeptKind::library)](const CancelFlag& abort) {
            launcher::Fetched fetched = launcher::fetch_user_library_outcome(backend, identity, out, abort);
            return launcher::settle_reply(place, fetched.outcome, library_list(std::move(fetched.value)),
                                          launcher::seconds_now());
        },
        [this](launcher::ShownReply shown) { show_reply(std::move(shown)); });
}

void LibraryView::show_reply(launcher::ShownReply shown) {
    note_source(shown);
    if (shown.source == launcher::ShownReply::Source::unreachable) {
        // The header stays: the game starts without the backend.
        host_.area.clear();
        draw_header();
        draw_unreachable();
        return;
    }
    user_library_ = std::move(shown.records);
    render_library_items();
}

void LibraryView::render_library_items() {
    host_.area.clear();
    if (host_.state.installer) host_.state.installer->look_again();
    draw_kept_banner_if_kept();
    draw_header();

    // Entries that are not objects are no mod records and get no card.
    std::vector<std::size_t> records;
    if (user_library_.is_array())
        for (std::size_t i = 0; i < user_library_.size(); ++i)
            if (user_library_[i].is_object()) records.push_back(i);
    if (records.empty()) {
        draw_empty_card();
        return;
    }

    // Only the cards near the visible part are built, each from its record
    // and the state the list keeps for it. The list is read in place (a copy
    // of a deeply nested reply would recurse once per level): a new list
    // always comes with a new render, which drops this one.
    auto states = std::make_shared<ModCardStates>();
    const std::size_t count = records.size();
    host_.area.add_list(count, {Placement::Fill::x, 6, 6},
                        [this, records = std::move(records), states](std::size_t i) -> Row {
                            if (!user_library_.is_array() || records[i] >= user_library_.size()) return {};
                            const json& mod = user_library_[records[i]];
                            if (!mod.is_object()) return {};
                            return create_mod_card(mod, states, i);
                        });
}

void LibraryView::draw_header() {
    tk::Interp& tcl = interp();
    Widget hero_bar = create_card(tcl, host_.area.canvas(), LIST_CARD);

    // The start button first, so it keeps its size whatever the path.
    Widget play_the_bus_btn = Widget::create(
        tcl, "button", hero_bar,
        {"-text", "🟢  OYUNA GİR (THE BUS)", "-font", tk::font(11, true), "-bg", ACCENT_GREEN, "-fg", TEXT_ON_ACCENT,
         "-activebackground", ACCENT_GREEN_DARK, "-activeforeground", TEXT_ON_ACCENT, "-bd", 0, "-padx", px(20),
         "-pady", px(10), "-cursor", HAND_CURSOR});
    game_start_.attach(play_the_bus_btn);
    play_the_bus_btn.pack({"-side", "right"});

    Widget info_frame = Widget::create(tcl, "frame", hero_bar, {"-bg", BG_CARD});
    info_frame.pack({"-side", "left"});
    Widget::create(tcl, "label", info_frame,
                   {"-text", "The Bus (Steam)", "-font", tk::font(13, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-anchor", "w"});
    const std::optional<std::string>& game_dir = host_.state.game_dir;
    const bool known = game_dir && !game_dir->empty();
    const std::string folder = known ? *game_dir : std::string();
    const std::string status = known ? "Kurulum: " + folder : STEAM_STATUS;
    Widget status_lbl = Widget::create(tcl, "label", info_frame,
                                       {"-text", status, "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED});
    status_lbl.pack({"-anchor", "w"});
    // A long install path is shortened in the middle; the settings view and
    // the tooltip show it whole.
    const auto fit = [status_lbl, play_the_bus_btn, known, folder, status](int width) {
        if (!known) return;
        const int room = card_inner_width(width, LIST_CARD) - requested_width(play_the_bus_btn) - px(8);
        const std::string shown = fit_path(status_lbl.interp(), tk::font(8), "Kurulum: ", folder, room);
        status_lbl.configure({"-text", shown});
        set_tooltip(status_lbl, shown == status ? std::string() : folder);
    };
    host_.area.add(hero_bar, {Placement::Fill::x, 0, 16}, fit);
}

void LibraryView::draw_empty_card() {
    Widget empty_frame = create_card(interp(), host_.area.canvas(), EMPTY_LIBRARY_CARD);
    Widget::create(interp(), "label", empty_frame,
                   {"-text", "Kütüphanenizde Henüz Aktif Mod Bulunmuyor", "-font", tk::font(15, true), "-bg",
                    BG_CARD, "-fg", TEXT_DARK})
        .pack({"-pady", tk::Obj::list({0, px(8)})});
    host_.area.add(empty_frame, {Placement::Fill::both, 0, 0});
}

Row LibraryView::create_mod_card(const json& mod, std::shared_ptr<ModCardStates> states, std::size_t index) {
    const ModCardHost card_host{interp(),          host_.context,        host_.state,
                                host_.background, host_.dialog_parent,
                                [this](const tk::Widget& button) { game_start_.attach(button); }};
    const std::shared_ptr<ModCard> card =
        ModCard::create(card_host, host_.area.canvas(), mod, std::move(states), index);
    return {card->frame(), [weak = std::weak_ptr<ModCard>(card)](int width) {
                if (auto live = weak.lock()) live->fit(width);
            }};
}

void LibraryView::handle_launch_game() { game_start_.start(); }

}  // namespace velmora::ui
