// The store view: packages on sale, fetched in the background, one card each
// with a button to the web site's purchase page.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "launcher/product.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/text_fit.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;
using tk::Obj;
using tk::Widget;

constexpr const char* EMPTY_STORE_TEXT = "Şu anda aktif paket bulunamadı.";
constexpr const char* PURCHASE_LABEL = "🛒  Web'de Satın Al";
constexpr std::size_t FEATURES_SHOWN = 3;
// Up to this many cards are drawn at once, more in slices.
constexpr std::size_t CARDS_AT_ONCE = 40;

// A field of the record; nullptr when the key is missing.
const json* field(const json& record, const char* key) {
    auto found = record.find(key);
    return found == record.end() ? nullptr : &*found;
}

std::string price_line(const json& record) { return core::field_text(record, "price", "0") + " ₺"; }

// "✨ a • b • c" from the first three selling points; empty when there are none.
std::string features_line(const json& record) {
    const json* features = field(record, "features");
    if (!features || !features->is_array() || features->empty()) return {};
    std::string line = "✨ ";
    std::size_t shown = 0;
    for (const json& feature : *features) {
        if (shown == FEATURES_SHOWN) break;
        if (shown++ > 0) line += " • ";
        line += core::value_text(feature);
    }
    return line;
}

}  // namespace

void VelmoraLauncher::show_store_view() {
    open_fetching_view(
        "store", "Mağaza paketleri yükleniyor...",
        [backend = context.backend, &out = context.out] { return launcher::fetch_store_packages(backend, out); },
        [this](json packages) {
            store_reply_ = std::move(packages);
            render_store_items(store_reply_);
        });
}

// Elements that are not objects draw no card; a reply that is not an array,
// or holds no object at all, shows the empty store.
void VelmoraLauncher::render_store_items(const nlohmann::json& packages) {
    clear_view();
    std::vector<std::size_t> records;
    if (packages.is_array())
        for (std::size_t i = 0; i < packages.size(); ++i)
            if (packages[i].is_object()) records.push_back(i);
    if (records.empty()) {
        Widget line = Widget::create(interp, "label", views_container,
                                     {"-text", EMPTY_STORE_TEXT, "-font", tk::font(11), "-bg", BG_APP, "-fg",
                                      TEXT_MUTED});
        content.add(line, {Placement::Fill::none, 40, 40});
        return;
    }
    const std::string purchase_url = launcher::purchase_page_address(context.backend.site_url);
    const auto draw = [this, purchase_url](const json& package) {
        Widget card = create_card(interp, views_container, 24, 20);

        // The price and the button first: they keep their size, the texts
        // wrap in what is left.
        Widget right = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
        right.pack({"-side", "right", "-padx", 8});
        Widget price = Widget::create(interp, "label", right,
                                      {"-text", price_line(package), "-font", tk::font(14, true), "-bg", BG_CARD,
                                       "-fg", TEXT_DARK});
        price.pack({"-pady", Obj::list({0, 6})});
        Widget buy = Widget::create(interp, "button", right,
                                    {"-text", PURCHASE_LABEL, "-font", tk::font(9, true), "-bg", ACCENT_AMBER, "-fg",
                                     TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-bd", 0, "-padx", 16,
                                     "-pady", 8, "-cursor", HAND_CURSOR});
        buy.pack();
        tk::Dialogs& dialogs = context.dialogs;
        buy.on_command([&dialogs, purchase_url](const tk::CommandArgs&) { dialogs.open_url(purchase_url); });

        Widget left = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
        left.pack({"-side", "left", "-fill", "both", "-expand", 1});
        const std::string title = core::field_text(package, "title", "Paket");
        const std::string description = core::field_text(package, "description", "Kestrava Harita Modu");
        const std::string features = features_line(package);
        Widget title_lbl = Widget::create(interp, "label", left,
                                          {"-text", title, "-font", tk::font(13, true), "-bg", BG_CARD, "-fg",
                                           TEXT_DARK, "-justify", "left"});
        title_lbl.pack({"-anchor", "w"});
        Widget description_lbl = Widget::create(interp, "label", left,
                                                {"-text", description, "-font", tk::font(9), "-bg", BG_CARD, "-fg",
                                                 TEXT_MUTED, "-justify", "left"});
        description_lbl.pack({"-anchor", "w", "-pady", Obj::list({2, 6})});
        Widget features_lbl;
        if (!features.empty()) {
            features_lbl = Widget::create(interp, "label", left,
                                          {"-text", features, "-font", tk::font(8), "-bg", BG_CARD, "-fg",
                                           ACCENT_AMBER_DARK, "-justify", "left"});
            features_lbl.pack({"-anchor", "w"});
        }

        const int fixed = std::max(requested_width(price), requested_width(buy)) + 2 * 8;
        content.add(card, {Placement::Fill::x, 8, 8},
                    [=](int width) {
                        const int room = width - 2 * (24 + 1) - fixed;
                        fit_label(title_lbl, tk::font(13, true), title, room, 2);
                        fit_label(description_lbl, tk::font(9), description, room, 3);
                        if (features_lbl.valid()) fit_label(features_lbl, tk::font(8), features, room, 2);
                    });
    };
    // A short list is drawn at once; a long one in slices, from the reply
    // kept in store_reply_ (read in place: a copy of a deeply nested reply
    // would recurse once per level).
    if (records.size() <= CARDS_AT_ONCE) {
        for (std::size_t i : records) draw(packages[i]);
        return;
    }
    if (&packages != &store_reply_) store_reply_ = packages;
    draw_in_slices(records.size(), [this, records, draw](std::size_t i) {
        if (store_reply_.is_array() && records[i] < store_reply_.size()) draw(store_reply_[records[i]]);
    });
}

}  // namespace velmora::ui
