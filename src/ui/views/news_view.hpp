// The patch-notes view: the newest releases (fetched in the background,
// together with the roadmap, each time the view opens), one card each with
// its title, a version badge and up to three of its new features. The
// roadmap arrives with the releases but is not drawn.
#pragma once

#include <nlohmann/json.hpp>

#include "ui/views/view.hpp"

namespace velmora::ui {

class NewsView final : public View {
public:
    using View::View;

    // Shows the loading line and fetches the releases and the roadmap.
    void open() override;
    // Clears the content area and draws one card for each of the first five
    // releases, newest first. A reply that is not an array, and elements
    // that are not objects, draw nothing; an empty reply leaves the area
    // blank.
    void render_news_items(const nlohmann::json& changelogs, const nlohmann::json& roadmap);

private:
    void draw_release(const nlohmann::json& release) const;
};

}  // namespace velmora::ui
