#include "ui/views/mod_check_action.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "launcher/mod_file_check.hpp"
#include "ui/main_window.hpp"
#include "ui/notice.hpp"

namespace velmora::ui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// Owned by the button's command, on the user-interface thread only. When the
// button goes, so does this: the running check's round ends, its flag tells
// it to stop and what it still reports is dropped.
struct CheckState {
    bool running = false;
    Liveness checks;
};

// Reports progress from the worker at most every PROGRESS_INTERVAL, and only
// when the percentage changed.
class ProgressReports {
public:
    ProgressReports(Background background, Round round, tk::Widget button, CheckState* state)
        : background_(std::move(background)), round_(std::move(round)), button_(std::move(button)), state_(state) {}

    void operator()(std::uint64_t done, std::uint64_t total) {
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        const Clock::time_point now = Clock::now();
        if (percent == last_percent_ || now - last_report_ < PROGRESS_INTERVAL) return;
        last_report_ = now;
        last_percent_ = percent;
        // The state is there while the round is current.
        background_.deliver(round_, [button = button_, state = state_, percent] {
            if (state->running && button.exists()) button.configure({"-text", verify_progress_text(percent)});
        });
    }

private:
    Background background_;
    Round round_;
    tk::Widget button_;
    CheckState* state_;
    Clock::time_point last_report_ = Clock::now();
    int last_percent_ = 0;
};

void start_check(VelmoraLauncher& window, const tk::Widget& button, CheckState& state,
                 const launcher::FileList& files, const std::string& title) {
    state.running = true;
    button.configure({"-state", "disabled", "-text", verify_progress_text(0)});
    Round round = state.checks.renew();
    const auto finish = [button, state = &state] {  // there while the round is current
        state->running = false;
        if (button.exists()) button.configure({"-state", "normal", "-text", VERIFY_BUTTON_TEXT});
    };
    window.background.run(
        round, "Mod file check error: ",
        [&platform = window.context.platform, mods_dir = window.mods_dir, files,
         progress = ProgressReports(window.background, round, button, &state)](const CancelFlag& cancel) mutable {
            return launcher::check_mod_files(platform, mods_dir, files, cancel.get(), std::ref(progress));
        },
        [finish, &dialogs = window.context.dialogs, parent = window.root.path(),
         title](const launcher::ModCheckResult& result) {
            finish();
            if (const auto notice = launcher::mod_check_notice(title, result)) show_notice(dialogs, *notice, parent);
        },
        finish);  // the failure has its diagnostic line
}

}  // namespace

std::string verify_progress_text(int percent) { return "⏳  Doğrulanıyor… %" + std::to_string(percent); }

void attach_mod_check(VelmoraLauncher& window, const tk::Widget& button, launcher::FileList files,
                      std::string title) {
    auto state = std::make_shared<CheckState>();
    button.on_command(
        [&window, button, state, files = std::move(files), title = std::move(title)](const tk::CommandArgs&) {
            if (state->running) return;
            start_check(window, button, *state, files, title);
        });
}

}  // namespace velmora::ui
