/*
 * Checks a mod's files on a detached worker thread and shows progress and result on the
 * user-interface thread. The command set by attach_mod_check() owns a CheckState; a press marks it
 * running, disables the button and starts the worker. The worker holds that state only weakly and
 * posts its updates through the window's hand-off, where each one locks the state before touching
 * the button. When the command lets go of the state, its destructor raises the cancel flag.
 */
#include "ui/views/mod_check_action.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/diagnostic_line.hpp"
#include "launcher/mod_file_check.hpp"
#include "ui/main_window.hpp"

namespace velmora::ui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// Owned by the button's command, on the user-interface thread only. When the
// button goes, so does this, and a running check is told to stop.
struct CheckState {
    bool running = false;
    // Shared with the worker, so the flag stays valid after this state is gone.
    std::shared_ptr<std::atomic<bool>> cancel;
    CheckState() = default;
    // A copy's destructor would cancel the check that the original still runs.
    CheckState(const CheckState&) = delete;
    CheckState& operator=(const CheckState&) = delete;
    ~CheckState() {
        if (cancel) cancel->store(true);
    }
};

void show_notice(VelmoraLauncher& window, const launcher::CheckNotice& notice) {
    if (notice.warning)
        window.context.dialogs.show_warning(notice.title, notice.message, window.root.path());
    else
        window.context.dialogs.show_info(notice.title, notice.message, window.root.path());
}

void start_check(VelmoraLauncher& window, const tk::Widget& button, const std::shared_ptr<CheckState>& state,
                 const launcher::FileList& files, const std::string& title) {
    state->running = true;
    state->cancel = std::make_shared<std::atomic<bool>>(false);
    button.configure({"-state", "disabled", "-text", verify_progress_text(0)});

    // A strong pointer in the worker would keep the state alive, and its destructor could then not
    // cancel the check.
    std::weak_ptr<CheckState> weak = state;
    // The worker gets copies only; the window is touched again solely by
    // hand-offs, which run only while the window (and so its hand-off) lives,
    // and do nothing once the button is gone.
    std::thread([&platform = window.context.platform, &out = window.context.out, post = window.handoff,
                 mods_dir = window.mods_dir, files, title, cancel = state->cancel, weak, button, &window] {
        Clock::time_point last_report = Clock::now();
        int last_percent = 0;
        auto progress = [&](std::uint64_t done, std::uint64_t total) {
            // With nothing to read the check counts as complete, which also avoids dividing by
            // zero; 512 of 2048 bytes gives 25.
            const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
            const Clock::time_point now = Clock::now();
            // The last values change only when a report is posted, so a percent held back by the
            // interval can still go out with a later call.
            if (percent == last_percent || now - last_report < PROGRESS_INTERVAL) return;
            last_report = now;
            last_percent = percent;
            post.post([weak, button, percent] {
                const auto live = weak.lock();
                if (live && live->running && button.exists())
                    button.configure({"-text", verify_progress_text(percent)});
            });
        };

        // Stays empty when the check throws. The exception must be caught here, since one leaving
        // a thread's function ends the program.
        std::optional<launcher::ModCheckResult> result;
        try {
            result = launcher::check_mod_files(platform, mods_dir, files, cancel.get(), progress);
        } catch (const std::exception& e) {
            core::write_diagnostic_line(out, "Mod file check error: ", e.what());
        }
        // The flag is raised only by the state's destructor, so no state is left to reset.
        if (result && result->kind == launcher::ModCheckResult::Kind::cancelled) return;
        post.post([weak, button, &window, title, result = std::move(result)] {
            const auto live = weak.lock();
            if (!live) return;  // the view was left meanwhile: nothing to say
            live->running = false;
            if (button.exists()) button.configure({"-state", "normal", "-text", VERIFY_BUTTON_TEXT});
            if (!result) return;  // the failure has its diagnostic line
            if (const auto notice = launcher::mod_check_notice(title, *result)) show_notice(window, *notice);
        });
    }).detach();
}

}  // namespace

std::string verify_progress_text(int percent) { return "⏳  Doğrulanıyor… %" + std::to_string(percent); }

void attach_mod_check(VelmoraLauncher& window, const tk::Widget& button, launcher::FileList files,
                      std::string title) {
    auto state = std::make_shared<CheckState>();
    button.on_command(
        [&window, button, state, files = std::move(files), title = std::move(title)](const tk::CommandArgs&) {
            if (state->running) return;
            start_check(window, button, state, files, title);
        });
}

}  // namespace velmora::ui
