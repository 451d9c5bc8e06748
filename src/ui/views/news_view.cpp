#include "ui/views/news_view.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "ui/card.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using json = nlohmann::json;
using tk::Widget;

// The changelog query asks for five; a reply with more draws no more.
constexpr std::size_t MAX_RELEASES = 5;
constexpr std::size_t MAX_FEATURES = 3;

// The "Yenilikler:" heading and a line for each of the first three
// features, when the release lists any; returns the lines and their texts.
std::vector<std::pair<Widget, std::string>> draw_features(tk::Interp& interp, const Widget& card,
                                                          const json& release) {
    std::vector<std::pair<Widget, std::string>> lines;
    auto features = release.find("added_features");
    if (features == release.end() || !features->is_array() || features->empty()) return lines;
    Widget::create(interp, "label", card,
                   {"-text", "Yenilikler:", "-font", tk::font(8, true), "-bg", BG_CARD, "-fg", TEXT_BODY})
        .pack({"-anchor", "w", "-pady", tk::Obj::list({8, 2})});
    std::size_t shown = 0;
    for (const json& feature : *features) {
        if (shown++ == MAX_FEATURES) break;
        const std::string text = "  • " + core::value_text(feature);
        Widget line = Widget::create(interp, "label", card,
                                     {"-text", text, "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED,
                                      "-justify", "left"});
        line.pack({"-anchor", "w"});
        lines.emplace_back(line, text);
    }
    return lines;
}

}  // namespace

void NewsView::open() {
    fetch(
        "Haberler ve yol haritası çekiliyor...", "News fetch error: ",
        [backend = host_.context.backend] { return launcher::fetch_live_news_and_roadmap(backend); },
        [this](const std::pair<json, json>& news) { render_news_items(news.first, news.second); });
}

void NewsView::render_news_items(const nlohmann::json& changelogs, const nlohmann::json& /*roadmap*/) {
    host_.area.clear();
    if (!changelogs.is_array()) return;
    std::size_t read = 0;
    for (const json& release : changelogs) {
        if (read++ == MAX_RELEASES) break;
        if (release.is_object()) draw_release(release);
    }
}

void NewsView::draw_release(const json& release) const {
    tk::Interp& tcl = interp();
    Widget card = create_card(tcl, host_.area.canvas(), LIST_CARD);
    Widget header = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    header.pack({"-fill", "x"});
    // The badge first: it keeps its size, the title wraps in what is left.
    Widget badge = Widget::create(tcl, "label", header,
                                  {"-text", core::field_text(release, "version", "v1.0.0"), "-font",
                                   tk::font(8, true), "-bg", ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK, "-padx", 6,
                                   "-pady", 2});
    badge.pack({"-side", "right"});
    const std::string title = "🚀  " + core::field_text(release, "title", "Sürüm Güncellemesi");
    Widget title_lbl = Widget::create(tcl, "label", header,
                                      {"-text", title, "-font", tk::font(11, true), "-bg", BG_CARD, "-fg", TEXT_DARK,
                                       "-justify", "left"});
    title_lbl.pack({"-side", "left"});

    const auto lines = draw_features(tcl, card, release);
    const int badge_width = requested_width(badge);
    host_.area.add(card, {Placement::Fill::x, 6, 6}, [title_lbl, title, badge_width, lines](int width) {
        const int room = card_inner_width(width, LIST_CARD);
        fit_label(title_lbl, tk::font(11, true), title, room - badge_width - 8, 2);
        for (const auto& [line, text] : lines) fit_label(line, tk::font(8), text, room, 3);
    });
}

}  // namespace velmora::ui
