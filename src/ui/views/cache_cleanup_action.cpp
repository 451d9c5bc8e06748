// The clear-cache button's action: removes the launcher's own leftovers from
// the temporary folder on a worker thread and reports the outcome.
#include <atomic>
#include <exception>
#include <thread>

#include "core/diagnostic_line.hpp"
#include "launcher/temp_cleanup.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {
namespace {

// One clean-up at a time: a second press while one runs does nothing. The
// worker clears it, so a window closed meanwhile leaves no stale mark.
std::atomic<bool> cleanup_running{false};

}  // namespace

void VelmoraLauncher::clear_cache() {
    if (cleanup_running.exchange(true)) return;
    std::thread([&platform = context.platform, &out = context.out, post = handoff, this] {
        std::optional<launcher::CleanupResult> result;
        try {
            result = launcher::clean_temporary_files(platform);
        } catch (const std::exception& e) {
            core::write_diagnostic_line(out, "Cache clean-up error: ", e.what());
        }
        cleanup_running.store(false);
        if (!result) return;
        // Runs only while the window, and so its hand-off, lives.
        post.post([this, notice = launcher::cleanup_notice(*result)] {
            if (notice.warning)
                context.dialogs.show_warning(notice.title, notice.message, root.path());
            else
                context.dialogs.show_info(notice.title, notice.message, root.path());
        });
    }).detach();
}

}  // namespace velmora::ui
