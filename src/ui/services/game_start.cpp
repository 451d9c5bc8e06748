/*
 * Keeps a list of start buttons and one running flag in step. Attaching a button records its idle
 * look, and a start turns each attached button busy and hands the launch to a worker. Success and
 * failure both come back on the interface thread through finish(), which clears the flag and
 * restores the buttons.
 */
#include "ui/services/game_start.hpp"

#include <algorithm>

#include "launcher/game/game_detector.hpp"
#include "ui/services/notice.hpp"
#include "ui/kit/theme.hpp"

namespace velmora::ui {
namespace {

// The green circle that begins a start button's text, and what stands in
// its place while a start runs.
constexpr std::string_view READY_MARK = "🟢";
constexpr std::string_view BUSY_MARK = "⏳";
constexpr const char* BUSY_CURSOR = "watch";

// The prefix is cut by its byte length, so the text after it keeps its own spacing: "🟢 Go" becomes
// "⏳ Go", while a plain "Go" gets the hourglass and two spaces put in front.
std::string busy_text(const std::string& text) {
    if (text.rfind(READY_MARK, 0) != 0) return std::string(BUSY_MARK) + "  " + text;
    return std::string(BUSY_MARK) + text.substr(READY_MARK.size());
}

// The message box after a game start.
Notice launch_notice(const launcher::LaunchResult& result) {
    if (result.success) return {false, "The Bus Başlatılıyor", result.message + "\n\nİyi yolculuklar dileriz!"};
    return {true, "Başlatma Uyarısı", result.message};
}

}  // namespace

void GameStart::attach(const tk::Widget& button) {
    // Buttons of views drawn before have gone with them.
    buttons_.erase(std::remove_if(buttons_.begin(), buttons_.end(),
                                  [](const Button& b) { return !b.widget.exists(); }),
                   buttons_.end());
    // The idle text and colour are read before show_busy changes them; read afterwards, the
    // hourglass text would be what finish() restores.
    buttons_.push_back({button, button.cget("-text"), button.cget("-disabledforeground")});
    button.on_command([this](const tk::CommandArgs&) { start(); });
    if (running_) show_busy(buttons_.back(), true);
}

void GameStart::start() {
    if (running_) return;
    running_ = true;
    for (const Button& button : buttons_) show_busy(button, true);
    const LauncherContext& context = host_.context;
    // The folder is copied into the work because the interface thread may change the state
    // meanwhile. The platform and the sink go by reference and must outlive the detached worker.
    host_.background.run(
        lifetime_.current(), "Game start error: ",
        [&platform = context.platform, folder = host_.state.game_dir, &out = context.out] {
            return launcher::launch_game(platform, folder, out);
        },
        [this](const launcher::LaunchResult& result) {
            finish();
            show_notice(host_.context.dialogs, launch_notice(result), host_.dialog_parent);
        },
        [this] { finish(); });  // the failure has its diagnostic line
}

void GameStart::finish() {
    running_ = false;
    for (const Button& button : buttons_) show_busy(button, false);
}

void GameStart::show_busy(const Button& button, bool busy) const {
    // A button can be destroyed while a start runs, and its entry stays in the list until the next
    // attach.
    if (!button.widget.exists()) return;
    if (busy)
        button.widget.configure({"-state", "disabled", "-text", busy_text(button.text), "-disabledforeground",
                                 TEXT_ON_ACCENT, "-cursor", BUSY_CURSOR});
    else
        button.widget.configure({"-state", "normal", "-text", button.text, "-disabledforeground",
                                 button.disabled_foreground, "-cursor", HAND_CURSOR});
}

}  // namespace velmora::ui
