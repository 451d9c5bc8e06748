// The store view: packages on sale, fetched in the background.
#include <thread>

#include "launcher/api_client.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::show_store_view() {
    open_fetching_view("store", "Velmora Mod Mağazası", "Mağaza paketleri yükleniyor...");
    std::thread([backend = context.backend, &out = context.out, post = handoff, this] {
        nlohmann::json packages = launcher::fetch_store_packages(backend, out);
        post.post([this, packages = std::move(packages)] { render_store_items(packages); });
    }).detach();
}

// The package cards come with the store view's own work.
void VelmoraLauncher::render_store_items(const nlohmann::json&) {}

}  // namespace velmora::ui
