// The store view: the mod packages on sale (fetched in the background each
// time the view opens), one card each with its name, description, up to
// three selling points, its price in Turkish lira and a button that opens
// the web site's purchase page.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/views/view.hpp"

namespace velmora::ui {

class StoreView final : public View {
public:
    using View::View;

    // Shows the loading line and fetches the packages.
    void open() override;
    // Clears the content area and draws one card per package record, in
    // order (only those near the visible part have widgets), or the empty
    // store's line. Elements that are not objects draw no card.
    void render_store_items(const nlohmann::json& packages);

private:
    // Builds the card of one package in the content area.
    Row draw_package(const nlohmann::json& package) const;

    // The reply the cards are built from, as the view comes near them.
    nlohmann::json store_reply_;
};

}  // namespace velmora::ui
