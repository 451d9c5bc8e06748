// The store view: packages on sale, fetched in the background, one card each
// with a button to the web site's purchase page.
#include <string>
#include <thread>

#include "core/display_text.hpp"
#include "launcher/api_client.hpp"
#include "ui/card.hpp"
#include "ui/main_window.hpp"
#include "ui/theme.hpp"

namespace velmora::ui {
namespace {

using nlohmann::json;
using tk::Obj;
using tk::Widget;

constexpr const char* EMPTY_STORE_TEXT = "Şu anda aktif paket bulunamadı.";
constexpr const char* PURCHASE_LABEL = "🛒  Web'de Satın Al";
constexpr const char* PURCHASE_PATH = "/satin-al";
constexpr std::size_t FEATURES_SHOWN = 3;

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

// One package card; returns its purchase button.
Widget create_package_card(tk::Interp& interp, const Widget& parent, const json& package) {
    Widget card = create_card(interp, parent, 24, 20);
    card.pack({"-fill", "x", "-pady", 8});

    Widget left = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    left.pack({"-side", "left", "-fill", "both", "-expand", 1});
    Widget::create(interp, "label", left,
                   {"-text", core::field_text(package, "title", "Paket"), "-font", tk::font(13, true), "-bg", BG_CARD, "-fg",
                    TEXT_DARK})
        .pack({"-anchor", "w"});
    Widget::create(interp, "label", left,
                   {"-text", core::field_text(package, "description", "Kestrava Harita Modu"), "-font", tk::font(9), "-bg",
                    BG_CARD, "-fg", TEXT_MUTED})
        .pack({"-anchor", "w", "-pady", Obj::list({2, 6})});
    const std::string features = features_line(package);
    if (!features.empty())
        Widget::create(interp, "label", left,
                       {"-text", features, "-font", tk::font(8), "-bg", BG_CARD, "-fg", ACCENT_AMBER_DARK})
            .pack({"-anchor", "w"});

    Widget right = Widget::create(interp, "frame", card, {"-bg", BG_CARD});
    right.pack({"-side", "right", "-padx", 8});
    Widget::create(interp, "label", right,
                   {"-text", price_line(package), "-font", tk::font(14, true), "-bg", BG_CARD, "-fg", TEXT_DARK})
        .pack({"-pady", Obj::list({0, 6})});
    Widget buy = Widget::create(interp, "button", right,
                                {"-text", PURCHASE_LABEL, "-font", tk::font(9, true), "-bg", ACCENT_AMBER, "-fg",
                                 TEXT_DARK, "-activebackground", ACCENT_AMBER_DARK, "-bd", 0, "-padx", 16, "-pady",
                                 8, "-cursor", HAND_CURSOR});
    buy.pack();
    return buy;
}

}  // namespace

void VelmoraLauncher::show_store_view() {
    open_fetching_view("store", "Velmora Mod Mağazası", "Mağaza paketleri yükleniyor...");
    std::thread([backend = context.backend, &out = context.out, post = handoff, this] {
        nlohmann::json packages = launcher::fetch_store_packages(backend, out);
        post.post([this, packages = std::move(packages)] { render_store_items(packages); });
    }).detach();
}

// Elements that are not objects draw no card; a reply that is not an array,
// or holds no object at all, shows the empty store.
void VelmoraLauncher::render_store_items(const nlohmann::json& packages) {
    clear_view();
    std::size_t cards = 0;
    if (packages.is_array()) {
        const std::string purchase_url = context.backend.site_url + PURCHASE_PATH;
        tk::Dialogs& dialogs = context.dialogs;
        for (const json& package : packages) {
            if (!package.is_object()) continue;
            Widget buy = create_package_card(interp, views_container, package);
            buy.on_command([&dialogs, purchase_url](const tk::CommandArgs&) { dialogs.open_url(purchase_url); });
            ++cards;
        }
    }
    if (cards == 0)
        Widget::create(interp, "label", views_container,
                       {"-text", EMPTY_STORE_TEXT, "-font", tk::font(11), "-bg", BG_APP, "-fg", TEXT_MUTED})
            .pack({"-pady", 40});
}

}  // namespace velmora::ui
