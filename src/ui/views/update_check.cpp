// The update check at start-up, on a background thread.
#include <memory>
#include <thread>

#include "core/diagnostic_line.hpp"
#include "core/version.hpp"
#include "launcher/auto_updater.hpp"
#include "launcher/product.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::check_updates_async() {
    // Detached, so nothing waits for the check. `platform` and `out` are references and must
    // outlive the thread; `this` is used only inside the posted function.
    std::thread([&platform = context.platform, backend = context.backend, &out = context.out, post = handoff, this] {
        try {
            // Shared, because the posted function still needs the updater after this thread has
            // ended.
            auto updater = std::make_shared<launcher::AutoUpdater>(
                platform, backend, launcher::CURRENT_LAUNCHER_VERSION, launcher::version_address(backend.api_base_url));
            std::optional<launcher::UpdateInfo> info = updater->check_for_updates(out);
            // No information, or a version that is not newer, ends the check silently.
            if (info && core::is_newer_version(info->version, launcher::CURRENT_LAUNCHER_VERSION)) {
                post.post([this, updater, info = *info] {
                    if (open_update_dialog) open_update_dialog(updater, info);
                });
            }
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would terminate the program, so a failed
            // check ends as a diagnostic line.
            core::write_diagnostic_line(out, "Update check error: ", e.what());
        }
    }).detach();
}

}  // namespace velmora::ui
