// The clear-cache button's action: removes the launcher's own leftovers from
// the temporary folder in the background and reports the outcome.
#include <atomic>

#include "launcher/temp_cleanup.hpp"
#include "ui/main_window.hpp"
#include "ui/notice.hpp"

namespace velmora::ui {
namespace {

// One clean-up at a time: a second press while one runs does nothing. The
// worker clears it, so a window closed meanwhile leaves no stale mark.
std::atomic<bool> cleanup_running{false};

// Clears the mark when the worker is done, however it ends.
struct RunningMark {
    ~RunningMark() { cleanup_running.store(false); }
};

}  // namespace

void VelmoraLauncher::clear_cache() {
    if (cleanup_running.exchange(true)) return;
    background.run(
        window_.current(), "Cache clean-up error: ",
        [&platform = context.platform] {
            const RunningMark mark;
            return launcher::clean_temporary_files(platform);
        },
        [this](const launcher::CleanupResult& result) {
            show_notice(context.dialogs, launcher::cleanup_notice(result), root.path());
        });
}

}  // namespace velmora::ui
