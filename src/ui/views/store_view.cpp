/*
 * Fetches the package records on a worker and stacks one card per usable record on the interface
 * thread. The worker's outcome is settled together with the kept copy; the result either draws the
 * unreachable card or moves into store_reply_, which render_store_items scans for objects. The
 * list then calls draw_package as rows come near the view, so the row builder holds only indexes
 * and reads the records from store_reply_ at that moment. Anything that replaces store_reply_ must
 * therefore render again.
 */
#include "ui/views/store_view.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/backend/api_client.hpp"
#include "launcher/product.hpp"
#include "ui/kit/card.hpp"
#include "ui/kit/display_scale.hpp"
#include "ui/kit/text_fit.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;
using tk::Obj;
using tk::Widget;

constexpr const char* EMPTY_STORE_TEXT = "Şu anda aktif paket bulunamadı.";
constexpr const char* PURCHASE_LABEL = "🛒  Web'de Satın Al";
constexpr std::size_t FEATURES_SHOWN = 3;
// The price column's outer padding.
constexpr int PRICE_COLUMN_PADX = 8;

// A field of the record; nullptr when the key is missing.
const json* field(const json& record, const char* key) {
    // The pointer refers into `record`, so it is good only while that record stays alive and
    // unchanged.
    auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

std::string price_line(const json& record) { return core::field_text(record, "price", "0") + " ₺"; }

// "✨ a • b • c" from the first three selling points; empty when there are none.
std::string features_line(const json& record) {
    // A missing key, a value that is not an array and an empty array all give the empty string, on
    // which draw_package leaves the label out.
    const json* features = field(record, "features");
    if (!features || !features->is_array() || features->empty()) return {};
    std::string line = "✨ ";
    std::size_t shown = 0;
    for (const json& feature : *features) {
        if (shown == FEATURES_SHOWN) break;
        // The separator goes before each point except the first, so none trails. With a, b, c, d
        // the loop stops at d, when shown is 3, and the line ends in "c".
        if (shown++ > 0) line += " • ";
        line += core::value_text(feature);
    }
    return line;
}

// A text label of the card's left column, packed anchored west.
Widget column_label(tk::Interp& interp, const Widget& column, const std::string& text, const Obj& font,
                    const char* colour, const Obj& pady) {
    Widget label = Widget::create(interp, "label", column,
                                  {"-text", text, "-font", font, "-bg", BG_CARD, "-fg", colour, "-justify", "left"});
    label.pack({"-anchor", "w", "-pady", pady});
    return label;
}

}  // namespace

// The worker's function captures no view: it has its own copy of the backend settings and a place
// computed beforehand. Only the second function, which draws, touches the view's members.
void StoreView::open() {
    fetch(
        "Mağaza paketleri yükleniyor...", "Store fetch error: ",
        [backend = host_.context.backend, &out = host_.context.out,
         place = kept_place(launcher::KeptKind::store)](const CancelFlag& abort) {
            launcher::Fetched fetched = launcher::fetch_store_packages_outcome(backend, out, abort);
            return launcher::settle_reply(place, fetched.outcome, std::move(fetched.value), launcher::seconds_now());
        },
        [this](launcher::ShownReply shown) {
            // Has to come before render_store_items, whose banner depends on the time noted here.
            // An unreachable outcome resets that time too.
            note_source(shown);
            if (shown.source == launcher::ShownReply::Source::unreachable) {
                // The loading line is still in the area; the other path leaves this clearing to
                // render_store_items.
                host_.area.clear();
                draw_unreachable();
                return;
            }
            // Handing over the member itself lets the address check in render_store_items skip the
            // copy.
            store_reply_ = std::move(shown.records);
            render_store_items(store_reply_);
        });
}

void StoreView::render_store_items(const nlohmann::json& packages) {
    host_.area.clear();
    draw_kept_banner_if_kept();
    // Indexes into the reply, not rows: for [{…}, 5, {…}] this holds 0 and 2, so row 1 draws
    // element 2.
    std::vector<std::size_t> records;
    if (packages.is_array())
        for (std::size_t i = 0; i < packages.size(); ++i)
            if (packages[i].is_object()) records.push_back(i);
    // Also reached when the reply is not an array at all.
    if (records.empty()) {
        host_.area.show_line(EMPTY_STORE_TEXT);
        return;
    }
    // Only the cards near the visible part are built, from the reply kept
    // in store_reply_ (read in place: a copy of a deeply nested reply would
    // recurse once per level).
    if (&packages != &store_reply_) store_reply_ = packages;
    // Read before the call below, because moving `records` into the lambda may happen before the
    // other arguments are evaluated.
    const std::size_t count = records.size();
    host_.area.add_list(count, {Placement::Fill::x, 8, 8}, [this, records = std::move(records)](std::size_t i) {
        // Rows are built after this function has returned, so the index is checked against what
        // store_reply_ holds by then; a mismatch gives an empty row.
        if (!store_reply_.is_array() || records[i] >= store_reply_.size()) return Row{};
        return draw_package(store_reply_[records[i]]);
    });
}

Row StoreView::draw_package(const json& package) const {
    tk::Interp& tcl = interp();
    Widget card = create_card(tcl, host_.area.canvas(), STORE_CARD);

    // The price and the button first: they keep their size, the texts wrap
    // in what is left.
    Widget right = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    right.pack({"-side", "right", "-padx", px(PRICE_COLUMN_PADX)});
    Widget price = Widget::create(tcl, "label", right,
                                  {"-text", price_line(package), "-font", tk::font(14, true), "-bg", BG_CARD, "-fg",
                                   TEXT_DARK});
    price.pack({"-pady", Obj::list({0, px(6)})});
    Widget buy = Widget::create(tcl, "button", right,
                                {"-text", PURCHASE_LABEL, "-font", tk::font(9, true), "-bg", ACCENT_AMBER, "-fg",
                                 TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-bd", 0, "-padx", px(16), "-pady",
                                 px(8), "-cursor", HAND_CURSOR});
    buy.pack();
    // The handler keeps the finished address and the dialogs, nothing of the package, so every
    // card opens the same page.
    buy.on_command([&dialogs = host_.context.dialogs,
                    address = launcher::purchase_page_address(host_.context.backend.site_url)](const tk::CommandArgs&) {
        dialogs.open_url(address);
    });

    Widget left = Widget::create(tcl, "frame", card, {"-bg", BG_CARD});
    left.pack({"-side", "left", "-fill", "both", "-expand", 1});
    const std::string title = core::field_text(package, "title", "Paket");
    const std::string description = core::field_text(package, "description", "Kestrava Harita Modu");
    const std::string features = features_line(package);
    Widget title_lbl = column_label(tcl, left, title, tk::font(13, true), TEXT_DARK, 0);
    Widget description_lbl = column_label(tcl, left, description, tk::font(9), TEXT_MUTED, Obj::list({px(2), px(6)}));
    Widget features_lbl;
    if (!features.empty()) features_lbl = column_label(tcl, left, features, tk::font(8), ACCENT_AMBER_DARK, 0);

    // Width the texts cannot have: the wider of price and button, plus the padding on both sides.
    // A price of 90, a button of 140 and padding of 8 give 156, so a card with an inner width of
    // 600 leaves 444.
    const int fixed = std::max(requested_width(price), requested_width(buy)) + 2 * px(PRICE_COLUMN_PADX);
    // Captured by value, since the function runs on later width changes, when the locals here are
    // gone. It fits from the full strings each time, not from what a label currently shows.
    return {card, [=](int width) {
                const int room = card_inner_width(width, STORE_CARD) - fixed;
                fit_label(title_lbl, tk::font(13, true), title, room, 2);
                fit_label(description_lbl, tk::font(9), description, room, 3);
                // Without features the widget was never created, and valid() tells that apart.
                if (features_lbl.valid()) fit_label(features_lbl, tk::font(8), features, room, 2);
            }};
}

}  // namespace velmora::ui
