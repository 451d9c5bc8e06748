/*
 * Builds Tk's message box and folder chooser commands word by word and turns their string results
 * into C++ values. The four message dialogs share message_box() and differ in icon, buttons and
 * use of the answer. Opening an address is the exception: it bypasses Tk and runs on a detached
 * thread.
 */
#include "ui/tk/dialogs.hpp"

#include <thread>

#include "platform/platform.hpp"
#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {

std::string TkDialogs::message_box(const char* icon, const char* type, const std::string& title,
                                   const std::string& message, const std::string& parent) {
    interp_.load_deferred_scripts();
    std::vector<Obj> words{"tk_messageBox", "-icon", icon, "-type", type, "-title", title, "-message", message};
    // An empty parent leaves the option out, because Tk rejects a -parent that names no window.
    if (!parent.empty()) {
        words.emplace_back("-parent");
        words.emplace_back(parent);
    }
    return interp_.call(words).str();
}

void TkDialogs::show_info(const std::string& title, const std::string& message, const std::string& parent) {
    message_box("info", "ok", title, message, parent);
}

void TkDialogs::show_warning(const std::string& title, const std::string& message, const std::string& parent) {
    message_box("warning", "ok", title, message, parent);
}

void TkDialogs::show_error(const std::string& title, const std::string& message, const std::string& parent) {
    message_box("error", "ok", title, message, parent);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) {
    // Any answer but "yes" counts as a no.
    return message_box("question", "yesno", title, message, parent) == "yes";
}

std::optional<std::string> TkDialogs::choose_folder(const std::string& title, const std::string& initial_folder,
                                                    const std::string& parent) {
    interp_.load_deferred_scripts();
    // With -mustexist set, the user can pick only a folder that already exists.
    std::vector<Obj> words{"tk_chooseDirectory", "-title", title, "-mustexist", 1};
    if (!initial_folder.empty()) {
        words.emplace_back("-initialdir");
        words.emplace_back(initial_folder);
    }
    if (!parent.empty()) {
        words.emplace_back("-parent");
        words.emplace_back(parent);
    }
    std::string chosen = interp_.call(words).str();
    // Tk returns an empty string when the chooser is cancelled.
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

bool TkDialogs::open_url(const std::string& address) {
    // The shell's opener may take seconds to answer: it runs, and is waited
    // for, on a worker of its own, never on the interface thread. Nobody
    // looks at whether the browser came up.
    std::thread([&platform = platform_, address] {
        // An exception leaving a thread's function would end the whole program, so it is stopped
        // here.
        try {
            platform.open_with_shell(address);
        } catch (const std::exception&) {
            // the browser could not be opened: nothing to show
        }
    }).detach();
    // True says only that the worker was started, before the outcome is known.
    return true;
}

}  // namespace velmora::ui::tk
