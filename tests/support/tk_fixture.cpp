/*
 * Gives tests one shared Tk interpreter, ways to run its event loop by hand, and dialogs that
 * answer from a script. Nothing here enters a blocking main loop: events run only while a test
 * pumps them, on the calling thread. The dialog calls return at once, recording what was asked in
 * the order it came.
 */
#include "tk_fixture.hpp"

#include <cstdlib>

namespace velmora::testing {

ui::tk::Interp& shared_interp() {
    static ui::tk::Interp* interp = [] {
        // Runs once, on the first call, and before the interpreter is constructed.
        ui::tk::initialise_toolkit(nullptr);
        return new ui::tk::Interp();  // lives for the whole test program
    }();
    return *interp;
}

void pump_pending() {
    // Handlers may queue further events, which run here too; one that always requeues itself would
    // keep this from returning.
    while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
    }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Sleeps 2 ms only when nothing was pending, so waiting doesn't spin and a backlog drains
        // at full speed.
        if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) Tcl_Sleep(2);
    }
    return true;
}

void TkTest::SetUp() {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run the tests through scripts/test.sh)";
    shared_interp();
}

void TkTest::TearDown() {
    // GoogleTest calls TearDown even after a skip in SetUp; without this test, tk() would create
    // the interpreter with no display.
    if (!std::getenv("DISPLAY")) return;
    // Destroys the children, not ".", since destroying the root would end the application later
    // tests share.
    for (const ui::tk::Obj& child : tk()("winfo", "children", ".").elements()) tk()("destroy", child);
    pump_pending();
}

void ScriptedDialogs::show_info(const std::string& title, const std::string& message, const std::string& parent) {
    shown.push_back({"info", title, message, parent});
}
void ScriptedDialogs::show_warning(const std::string& title, const std::string& message, const std::string& parent) {
    shown.push_back({"warning", title, message, parent});
}
void ScriptedDialogs::show_error(const std::string& title, const std::string& message, const std::string& parent) {
    shown.push_back({"error", title, message, parent});
}
bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) {
    shown.push_back({"yes_no", title, message, parent});
    if (yes_no_answers.empty()) return false;
    bool answer = yes_no_answers.front();
    yes_no_answers.erase(yes_no_answers.begin());
    return answer;
}
std::optional<std::string> ScriptedDialogs::choose_folder(const std::string& title, const std::string& initial_folder,
                                                          const std::string& parent) {
    // The initial folder is recorded in the message field.
    shown.push_back({"folder", title, initial_folder, parent});
    if (folder_answers.empty()) return std::nullopt;
    auto answer = folder_answers.front();
    folder_answers.erase(folder_answers.begin());
    return answer;
}
bool ScriptedDialogs::open_url(const std::string& address) {
    shown.push_back({"url", "", address, ""});
    return open_url_result;
}

}  // namespace velmora::testing
