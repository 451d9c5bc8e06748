// The patch-notes view: the newest releases (fetched in the background,
// together with the roadmap, each time the view opens), one card each with
// its title, a version badge and up to three of its new features, then the
// roadmap: a "🗺️  Yol Haritası" card with one line per item and its status,
// in the order of the reply. When the backend cannot be reached, the notes
// kept from the last good fetch are shown under a banner, or a card says so.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "ui/views/view.hpp"

namespace velmora::ui {

class NewsView final : public View {
public:
    using View::View;

    // Shows the loading line and fetches the releases and the roadmap.
    void open() override;
    // Clears the content area and draws (under the kept reply's banner when
    // the records are kept ones) one card for each of the first five
    // releases, newest first, then the roadmap's card for its first
    // MAX_ROADMAP_ITEMS items. A reply that is not an array, and elements
    // that are not objects, draw nothing; two empty replies leave the area
    // blank.
    void render_news_items(const nlohmann::json& changelogs, const nlohmann::json& roadmap);

    static constexpr std::size_t MAX_ROADMAP_ITEMS = 50;

private:
    void show_reply(const launcher::ShownReply& shown);
    void draw_release(const nlohmann::json& release) const;
    void draw_roadmap(const nlohmann::json& roadmap) const;
};

}  // namespace velmora::ui
