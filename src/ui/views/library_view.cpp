// The library view: the user's mods, fetched in the background.
#include <thread>

#include "launcher/api_client.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::show_library_view() {
    open_fetching_view("library", "Kütüphanem • Aktif Modlarım", "Kütüphaneniz taranıyor...");
    std::thread([backend = context.backend, identity = launcher::make_user_identity(context.platform, context.backend),
                 &out = context.out, post = handoff, this] {
        nlohmann::json reply = launcher::fetch_user_library(backend, identity, out);
        post.post([this, reply = std::move(reply)] {
            auto library = reply.is_object() ? reply.find("library") : reply.end();
            user_library = (reply.is_object() && library != reply.end()) ? *library : nlohmann::json::array();
            render_library_items();
        });
    }).detach();
}

// The cards come with the library view's own work; until then the loading
// line stays.
void VelmoraLauncher::render_library_items() {}

}  // namespace velmora::ui
