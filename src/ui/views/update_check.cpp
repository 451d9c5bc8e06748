// The update check at start-up, on a background thread.
#include <memory>
#include <thread>

#include "core/diagnostic_line.hpp"
#include "core/version.hpp"
#include "core/windows_path.hpp"
#include "launcher/auto_updater.hpp"
#include "launcher/update_rollback.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {

void VelmoraLauncher::check_updates_async() {
    std::thread([&platform = context.platform, backend = context.backend, &out = context.out, post = handoff, this] {
        try {
            auto updater = std::make_shared<launcher::AutoUpdater>(
                platform, backend, launcher::CURRENT_LAUNCHER_VERSION, backend.api_base_url + "/api/launcher/version");
            std::optional<launcher::UpdateInfo> info = updater->check_for_updates(out);
            if (info && core::is_newer_version(info->version, launcher::CURRENT_LAUNCHER_VERSION)) {
                post.post([this, updater, info = *info] { offer_update(updater, info); });
            }
        } catch (const std::exception& e) {
            core::write_diagnostic_line(out, "Update check error: ", e.what());
        }
    }).detach();
}

void VelmoraLauncher::offer_update(std::shared_ptr<launcher::AutoUpdater> updater, const launcher::UpdateInfo& info) {
    switch (launcher::decide_update_offer(info, launcher::load_failed_versions(context.platform, failed_updates_file()))) {
        case launcher::UpdateOffer::skip:
            core::write_diagnostic_line(context.out, "Update not offered: ", info.version + " failed to start before");
            return;
        case launcher::UpdateOffer::offer_after_notice: show_rollback_notice(info.version); break;
        case launcher::UpdateOffer::offer: break;
    }
    if (open_update_dialog) open_update_dialog(std::move(updater), info);
}

std::string VelmoraLauncher::failed_updates_file() const {
    return core::join_path(core::split_path(context.config_file).first, launcher::FAILED_UPDATES_FILE_NAME);
}

void VelmoraLauncher::show_rollback_notice(const std::string& version) {
    if (rollback_notice_shown_ == version) return;
    rollback_notice_shown_ = version;
    context.dialogs.show_warning(launcher::ROLLBACK_NOTICE_TITLE, launcher::rollback_notice_text(version), ".");
}

void VelmoraLauncher::watch_update_rollback() {
    // The notice waits for the event loop, so it shows over the window.
    if (auto failed = launcher::take_rollback_notice(context.platform, failed_updates_file(),
                                                     launcher::CURRENT_LAUNCHER_VERSION, context.out))
        handoff.post([this, version = *failed] { show_rollback_notice(version); });
    // The report waits until the loop has run a few seconds with the window
    // up; a launcher closed before then has not proven anything.
    auto name = std::make_shared<std::string>();
    tk::Obj command = interp.command(
        [&tcl = interp, &platform = context.platform, name, alive = handoff](const tk::CommandArgs&) {
            tcl("rename", *name, "");
            if (alive.alive()) launcher::report_update_health(platform);  // the window is still there
        });
    *name = command.str();
    interp("after", launcher::HEALTH_REPORT_DELAY_MS, tk::Obj::list({command}));
}

}  // namespace velmora::ui
