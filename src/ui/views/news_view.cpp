// The patch-notes view: the newest releases as cards, fetched in the
// background together with the roadmap.
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Widget;
using json = nlohmann::json;

// The changelog query asks for five; a reply with more draws no more.
constexpr std::size_t MAX_RELEASES = 5;
constexpr std::size_t MAX_FEATURES = 3;
void draw_release_card(tk::Interp& interp, const Widget& parent, const json& release) {
    Widget card = create_card(interp, parent, 20, 16);
    card.pack({"-fill", "x", "-pady", 6});

    Widget header = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    header.pack({"-fill", "x"});
    Widget::create(interp, "label", header,
                   {"-text", "🚀  " + core::field_text(release, "title", "Sürüm Güncellemesi"), "-font", tk::font(11, true),
                    "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-side", "left"});
    Widget::create(interp, "label", header,
                   {"-text", core::field_text(release, "version", "v1.0.0"), "-font", tk::font(8, true), "-bg",
                    ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK, "-padx", 6, "-pady", 2})
        .pack({"-side", "right"});

    auto features = release.find("added_features");
    if (features == release.end() || !features->is_array() || features->empty()) return;
    Widget::create(interp, "label", card,
                   {"-text", "Yenilikler:", "-font", tk::font(8, true), "-bg", BG_CARD, "-fg", TEXT_BODY})
        .pack({"-anchor", "w", "-pady", tk::Obj::list({8, 2})});
    std::size_t shown = 0;
    for (const json& feature : *features) {
        if (shown++ == MAX_FEATURES) break;
        Widget::create(interp, "label", card,
                       {"-text", "  • " + core::value_text(feature), "-font", tk::font(8), "-bg", BG_CARD, "-fg",
                        TEXT_MUTED})
            .pack({"-anchor", "w"});
    }
}

}  // namespace

void VelmoraLauncher::show_news_view() {
    open_fetching_view("news", "Yama Notları & Güncellemeler", "Haberler ve yol haritası çekiliyor...");
    std::thread([backend = context.backend, post = handoff, this] {
        auto [changelogs, roadmap] = launcher::fetch_live_news_and_roadmap(backend);
        post.post([this, changelogs = std::move(changelogs), roadmap = std::move(roadmap)] {
            render_news_items(changelogs, roadmap);
        });
    }).detach();
}

// One card for each of the first five releases, newest first. A reply that
// is not an array, and elements that are not objects, draw nothing; an
// empty reply leaves the area blank. The roadmap arrives with the releases but is not drawn.
void VelmoraLauncher::render_news_items(const nlohmann::json& changelogs, const nlohmann::json& /*roadmap*/) {
    clear_view();
    if (!changelogs.is_array()) return;
    std::size_t read = 0;
    for (const json& release : changelogs) {
        if (read++ == MAX_RELEASES) break;
        if (release.is_object()) draw_release_card(interp, views_container, release);
    }
}

}  // namespace velmora::ui
