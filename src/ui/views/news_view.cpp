// The patch-notes view: changelogs and roadmap, fetched in the background.
#include <thread>

#include "launcher/api_client.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::show_news_view() {
    open_fetching_view("news", "Yama Notları & Güncellemeler", "Haberler ve yol haritası çekiliyor...");
    std::thread([backend = context.backend, post = handoff, this] {
        auto [changelogs, roadmap] = launcher::fetch_live_news_and_roadmap(backend);
        post.post([this, changelogs = std::move(changelogs), roadmap = std::move(roadmap)] {
            render_news_items(changelogs, roadmap);
        });
    }).detach();
}

// The release cards come with the patch-notes view's own work.
void VelmoraLauncher::render_news_items(const nlohmann::json&, const nlohmann::json&) {}

}  // namespace velmora::ui
