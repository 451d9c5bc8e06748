// The update check at start-up, in the background.
#include <memory>
#include <optional>
#include <utility>

#include "core/version.hpp"
#include "launcher/auto_updater.hpp"
#include "launcher/product.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

// The first function does the checking and captures no "this", just a copy of the backend settings
// and references to the platform and the output. The second one uses the window and its callback.
void VelmoraLauncher::check_updates_async() {
    using Offer = std::pair<std::shared_ptr<launcher::AutoUpdater>, std::optional<launcher::UpdateInfo>>;
    background_.run(
        lifetime_.current(), "Update check error: ",
        [&platform = context_.platform, backend = context_.backend, &out = context_.out] {
            // Shared, because the same updater is handed on with the offer.
            auto updater = std::make_shared<launcher::AutoUpdater>(
                platform, backend, launcher::CURRENT_LAUNCHER_VERSION, launcher::version_address(backend.api_base_url));
            std::optional<launcher::UpdateInfo> info = updater->check_for_updates(out);
            // An answer that does not count as newer than the running version is emptied, so no
            // dialog opens for it.
            if (info && !core::is_newer_version(info->version, launcher::CURRENT_LAUNCHER_VERSION)) info.reset();
            return Offer{std::move(updater), std::move(info)};
        },
        [this](Offer offer) {
            // The callback may be unset, in which case the offer is dropped.
            if (offer.second && open_update_dialog_) open_update_dialog_(offer.first, *offer.second);
        });
}

}  // namespace velmora::ui
