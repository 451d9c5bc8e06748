// The update check at start-up, in the background, and what follows a
// self-update: the health report and the notice of a rolled-back version.
#include <memory>
#include <optional>
#include <utility>

#include "core/diagnostic_line.hpp"
#include "core/path_style.hpp"
#include "core/version.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/product.hpp"
#include "launcher/update/update_rollback.hpp"
#include "ui/app/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::check_updates_async() {
    // A launcher running as a Linux program asks too: a newer version is
    // offered with its notes and the web site's download page (the update
    // dialog knows the difference), since the package is replaced by the
    // player, not by a batch script.
    using Offer = std::pair<std::shared_ptr<launcher::AutoUpdater>, std::optional<launcher::UpdateInfo>>;
    background_.run(
        lifetime_.current(), "Update check error: ",
        [&platform = context_.platform, backend = context_.backend, &out = context_.out](const CancelFlag& abort) {
            auto updater = std::make_shared<launcher::AutoUpdater>(
                platform, backend, launcher::CURRENT_LAUNCHER_VERSION, launcher::version_address(backend.api_base_url));
            // Closing the window aborts the check.
            std::optional<launcher::UpdateInfo> info =
                updater->check_for_updates(out, launcher::AutoUpdater::DEFAULT_CHECK_TIMEOUT, abort);
            if (info && !core::is_newer_version(info->version, launcher::CURRENT_LAUNCHER_VERSION)) info.reset();
            return Offer{std::move(updater), std::move(info)};
        },
        [this](Offer offer) {
            if (offer.second) offer_update(std::move(offer.first), *offer.second);
        });
}

void VelmoraLauncher::offer_update(std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info) {
    const auto failed = launcher::load_failed_versions(context_.platform, failed_updates_file());
    switch (launcher::decide_update_offer(info, failed)) {
        case launcher::UpdateOffer::skip:
            core::write_diagnostic_line(context_.out, "Update not offered: ", info.version + " failed to start before");
            return;
        case launcher::UpdateOffer::offer_after_notice: show_rollback_notice(info.version); break;
        case launcher::UpdateOffer::offer: break;
    }
    if (open_update_dialog_) open_update_dialog_(std::move(updater), info);
}

std::string VelmoraLauncher::failed_updates_file() const {
    const core::PathStyle style = context_.platform.path_style();
    return core::join_path(style, core::parent_path(style, context_.config_file), launcher::FAILED_UPDATES_FILE_NAME);
}

void VelmoraLauncher::show_rollback_notice(const std::string& version) {
    if (rollback_notice_shown_ == version) return;
    rollback_notice_shown_ = version;
    context_.dialogs.show_warning(launcher::ROLLBACK_NOTICE_TITLE, launcher::rollback_notice_text(version),
                                  root_.path());
}

void VelmoraLauncher::watch_update_rollback() {
    // The notice waits for the event loop, so it shows over the window.
    if (auto failed = launcher::take_rollback_notice(context_.platform, failed_updates_file(),
                                                     launcher::CURRENT_LAUNCHER_VERSION, context_.out))
        handoff_.post([this, version = *failed] { show_rollback_notice(version); });
    // The report waits until the loop has run a few seconds with the window
    // up; a launcher closed before then has not proven anything (the timer
    // goes with the window).
    health_report_ = after_ms(interp_, launcher::HEALTH_REPORT_DELAY_MS, [&platform = context_.platform, alive = handoff_] {
        if (alive.alive()) launcher::report_update_health(platform);
    });
}

}  // namespace velmora::ui
