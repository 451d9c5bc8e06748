// The patch-notes view: the newest releases as cards, fetched in the
// background together with the roadmap.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using tk::Widget;
using json = nlohmann::json;

// The changelog query asks for five; a reply with more draws no more.
constexpr std::size_t MAX_RELEASES = 5;
constexpr std::size_t MAX_FEATURES = 3;
// Fixed room in a card besides its text: highlight border and inner padding.
constexpr int CARD_ROOM = 2 * (20 + 1);

}  // namespace


void VelmoraLauncher::show_news_view() {
    open_fetching_view(
        "news", "Haberler ve yol haritası çekiliyor...", "News fetch error: ",
        [backend = context.backend] { return launcher::fetch_live_news_and_roadmap(backend); },
        [this](auto news) { render_news_items(news.first, news.second); });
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
        if (!release.is_object()) continue;

        Widget card = create_card(interp, views_container, 20, 16);
        Widget header = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
        header.pack({"-fill", "x"});
        // The badge first: it keeps its size, the title wraps in what is left.
        Widget badge = Widget::create(interp, "label", header,
                                      {"-text", core::field_text(release, "version", "v1.0.0"), "-font",
                                       tk::font(8, true), "-bg", ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK, "-padx",
                                       6, "-pady", 2});
        badge.pack({"-side", "right"});
        const std::string title = "🚀  " + core::field_text(release, "title", "Sürüm Güncellemesi");
        Widget title_lbl = Widget::create(interp, "label", header,
                                          {"-text", title, "-font", tk::font(11, true), "-bg", BG_CARD, "-fg",
                                           TEXT_DARK, "-justify", "left"});
        title_lbl.pack({"-side", "left"});

        std::vector<std::pair<Widget, std::string>> lines;
        auto features = release.find("added_features");
        if (features != release.end() && features->is_array() && !features->empty()) {
            Widget::create(interp, "label", card,
                           {"-text", "Yenilikler:", "-font", tk::font(8, true), "-bg", BG_CARD, "-fg", TEXT_BODY})
                .pack({"-anchor", "w", "-pady", tk::Obj::list({8, 2})});
            std::size_t shown = 0;
            for (const json& feature : *features) {
                if (shown++ == MAX_FEATURES) break;
                const std::string text = "  • " + core::value_text(feature);
                Widget line = Widget::create(interp, "label", card,
                                             {"-text", text, "-font", tk::font(8), "-bg", BG_CARD, "-fg",
                                              TEXT_MUTED, "-justify", "left"});
                line.pack({"-anchor", "w"});
                lines.emplace_back(line, text);
            }
        }
        const int badge_width = requested_width(badge);
        content.add(card, {Placement::Fill::x, 6, 6}, [title_lbl, title, badge_width, lines](int width) {
            fit_label(title_lbl, tk::font(11, true), title, width - CARD_ROOM - badge_width - 8, 2);
            for (const auto& [line, text] : lines) fit_label(line, tk::font(8), text, width - CARD_ROOM, 3);
        });
    }
}

}  // namespace velmora::ui
