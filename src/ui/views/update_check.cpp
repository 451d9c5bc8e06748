// The update check at start-up, in the background.
#include <memory>

#include "core/version.hpp"
#include "launcher/auto_updater.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::check_updates_async() {
    using Offer = std::pair<std::shared_ptr<launcher::AutoUpdater>, std::optional<launcher::UpdateInfo>>;
    background.run(
        window_.current(), "Update check error: ",
        [&platform = context.platform, backend = context.backend, &out = context.out] {
            auto updater = std::make_shared<launcher::AutoUpdater>(
                platform, backend, launcher::CURRENT_LAUNCHER_VERSION, backend.api_base_url + "/api/launcher/version");
            std::optional<launcher::UpdateInfo> info = updater->check_for_updates(out);
            if (info && !core::is_newer_version(info->version, launcher::CURRENT_LAUNCHER_VERSION)) info.reset();
            return Offer{std::move(updater), std::move(info)};
        },
        [this](Offer offer) {
            if (offer.second && open_update_dialog) open_update_dialog(offer.first, *offer.second);
        });
}

}  // namespace velmora::ui
