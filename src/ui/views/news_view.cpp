/*
 * Fetches the release notes and the roadmap together and draws them as cards. open() gives fetch()
 * two steps: the first gets both halves and settles them into a single reply, the second passes
 * that reply to show_reply(). From there either the unreachable state is drawn, or
 * render_news_items() clears the area and adds the banner, the releases and the roadmap in that
 * order. Each card is added with a callback that fits its labels again for a given width, so the
 * callbacks keep the full texts beside the labels.
 */
#include "ui/views/news_view.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/backend/api_client.hpp"
#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using json = nlohmann::json;
using tk::Widget;

// The changelog query asks for five; a reply with more draws no more.
constexpr std::size_t MAX_RELEASES = 5;
constexpr std::size_t MAX_FEATURES = 3;
constexpr const char* ROADMAP_HEADING = "🗺️  Yol Haritası";

// The "Yenilikler:" heading and a line for each of the first three
// features, when the release lists any; returns the lines and their texts.
std::vector<std::pair<Widget, std::string>> draw_features(tk::Interp& interp, const Widget& card,
                                                          const json& release) {
    std::vector<std::pair<Widget, std::string>> lines;
    auto features = release.find("added_features");
    // A missing, empty or non-array list draws nothing, so the heading does not stand alone.
    if (features == release.end() || !features->is_array() || features->empty()) return lines;
    Widget::create(interp, "label", card,
                   {"-text", "Yenilikler:", "-font", tk::font(8, true), "-bg", BG_CARD, "-fg", TEXT_BODY})
        .pack({"-anchor", "w", "-pady", tk::Obj::list({px(8), px(2)})});
    std::size_t shown = 0;
    for (const json& feature : *features) {
        // The old count is compared before it grows: with five features the fourth pass sees 3 and
        // stops, leaving three lines.
        if (shown++ == MAX_FEATURES) break;
        const std::string text = "  • " + core::value_text(feature);
        Widget line = Widget::create(interp, "label", card,
                                     {"-text", text, "-font", tk::font(8), "-bg", BG_CARD, "-fg", TEXT_MUTED,
                                      "-justify", "left"});
        line.pack({"-anchor", "w"});
        // The full text travels with its label because every later fit starts from it again.
        lines.emplace_back(line, text);
    }
    return lines;
}

// The two halves as one reply, read live only when both were.
launcher::ShownReply settle_news(const launcher::KeptPlace& place, launcher::NewsFetched news) {
    // The changelogs' failure comes first, and the roadmap's outcome counts only when the
    // changelogs are live. Live changelogs with a failed roadmap thus give the roadmap's failure,
    // and two failures give the changelogs'.
    const launcher::FetchOutcome outcome = news.changelogs.live() ? news.roadmap.outcome : news.changelogs.outcome;
    json records = json::object();
    // show_reply() reads these two keys with at(), which throws when one is absent, so both sides
    // must keep the same names.
    records["changelogs"] = std::move(news.changelogs.value);
    records["roadmap"] = std::move(news.roadmap.value);
    return launcher::settle_reply(place, outcome, std::move(records), launcher::seconds_now());
}

// A roadmap item's line in `parent`: its status as a badge (when it has
// one), its title beside it; returns the title's label, text and the
// badge's width.
struct RoadmapLine {
    Widget title;
    std::string text;
    // Stays 0 for an item without a status, so its title gets the badge's room as well.
    int badge_width;
};
RoadmapLine draw_roadmap_line(tk::Interp& interp, const Widget& parent, const json& item) {
    Widget row = Widget::create(interp, "frame", parent, {"-bg", BG_CARD});
    row.pack({"-fill", "x", "-pady", tk::Obj::list({px(6), 0})});
    const std::string status = core::field_text(item, "status", "");
    int badge_width = 0;
    if (!status.empty()) {
        Widget badge = Widget::create(interp, "label", row,
                                      {"-text", status, "-font", tk::font(8, true), "-bg", BG_TAG, "-fg", TEXT_BODY,
                                       "-padx", px(6), "-pady", px(1)});
        // Packed before the title, so that a narrow row takes space from the title and not from
        // the badge.
        badge.pack({"-side", "right"});
        badge_width = requested_width(badge);
    }
    const std::string text = "  • " + core::field_text(item, "title", "");
    Widget title = Widget::create(interp, "label", row,
                                  {"-text", text, "-font", tk::font(9), "-bg", BG_CARD, "-fg", TEXT_BODY, "-justify",
                                   "left"});
    title.pack({"-side", "left"});
    return {title, text, badge_width};
}

}  // namespace

void NewsView::open() {
    // The fetching step captures copies of the backend and the kept place, not the view; only the
    // step that shows the reply uses the view itself.
    fetch(
        "Haberler ve yol haritası çekiliyor...", "News fetch error: ",
        [backend = host_.context.backend, place = kept_place(launcher::KeptKind::news)](const CancelFlag& abort) {
            return settle_news(place, launcher::fetch_live_news_and_roadmap_outcome(backend, abort));
        },
        [this](const launcher::ShownReply& shown) { show_reply(shown); });
}

void NewsView::show_reply(const launcher::ShownReply& shown) {
    // draw_kept_banner_if_kept() is given no reply, so the source is noted before anything is
    // drawn.
    note_source(shown);
    if (shown.source == launcher::ShownReply::Source::unreachable) {
        host_.area.clear();
        draw_unreachable();
        return;
    }
    render_news_items(shown.records.at("changelogs"), shown.records.at("roadmap"));
}

// The two halves are judged separately: changelogs that are not an array draw no release, yet the
// roadmap still follows.
void NewsView::render_news_items(const nlohmann::json& changelogs, const nlohmann::json& roadmap) {
    host_.area.clear();
    draw_kept_banner_if_kept();
    if (changelogs.is_array()) {
        std::size_t read = 0;
        for (const json& release : changelogs) {
            // Counts the elements read, not the cards drawn: if the second of seven is not an
            // object, four cards appear, not five.
            if (read++ == MAX_RELEASES) break;
            if (release.is_object()) draw_release(release);
        }
    }
    draw_roadmap(roadmap);
}

// Unlike the releases, only objects count towards the limit here, so a malformed item does not use
// up a place. The pointers refer into `roadmap` and are used only during this call; the width
// callback keeps the drawn lines instead.
void NewsView::draw_roadmap(const json& roadmap) const {
    if (!roadmap.is_array()) return;
    std::vector<const json*> items;
    for (const json& item : roadmap) {
        if (items.size() == MAX_ROADMAP_ITEMS) break;
        if (item.is_object()) items.push_back(&item);
    }
    // Without a usable item there is no card, rather than a heading with nothing under it.
    if (items.empty()) return;
    tk::Interp& tcl = interp();
    Widget card = create_card(tcl, host_.area.canvas(), LIST_CARD);
    Widget::create(tcl, "label", card,
                   {"-text", ROADMAP_HEADING, "-font", tk::font(11, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-anchor", "w"});
    std::vector<RoadmapLine> lines;
    for (const json* item : items) lines.push_back(draw_roadmap_line(tcl, card, *item));
    // Each title gets the card's inner width less its own badge and a gap: 400 inside, a badge of
    // 60 and a gap of 8 leave 332.
    host_.area.add(card, {Placement::Fill::x, 6, 6}, [lines](int width) {
        const int room = card_inner_width(width, LIST_CARD);
        for (const RoadmapLine& line : lines)
            fit_label(line.title, tk::font(9), line.text, room - line.badge_width - px(8), 2);
    });
}

// Expects an object, which render_news_items() has checked. A missing version or title falls back
// to a fixed text, so the header still has both its labels.
void NewsView::draw_release(const json& release) const {
    tk::Interp& tcl = interp();
    Widget card = create_card(tcl, host_.area.canvas(), LIST_CARD);
    Widget header = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    header.pack({"-fill", "x"});
    // The badge first: it keeps its size, the title wraps in what is left.
    Widget badge = Widget::create(tcl, "label", header,
                                  {"-text", core::field_text(release, "version", "v1.0.0"), "-font", tk::font(8, true),
                                   "-bg", ACCENT_AMBER_BG, "-fg", ACCENT_AMBER_DARK, "-padx", px(6), "-pady", px(2)});
    badge.pack({"-side", "right"});
    const std::string title = "🚀  " + core::field_text(release, "title", "Sürüm Güncellemesi");
    Widget title_lbl = Widget::create(tcl, "label", header,
                                      {"-text", title, "-font", tk::font(11, true), "-bg", BG_CARD, "-fg", TEXT_DARK,
                                       "-justify", "left"});
    title_lbl.pack({"-side", "left"});

    const auto lines = draw_features(tcl, card, release);
    // Measured once, since the badge's text does not change afterwards. The title gives up this
    // width, while the feature lines below use the card's full inner width.
    const int badge_width = requested_width(badge);
    host_.area.add(card, {Placement::Fill::x, 6, 6}, [title_lbl, title, badge_width, lines](int width) {
        const int room = card_inner_width(width, LIST_CARD);
        fit_label(title_lbl, tk::font(11, true), title, room - badge_width - px(8), 2);
        for (const auto& [line, text] : lines) fit_label(line, tk::font(8), text, room, 3);
    });
}

}  // namespace velmora::ui
