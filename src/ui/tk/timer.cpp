#include "ui/tk/timer.hpp"

#include <string>

namespace velmora::ui {

struct Timer::State {
    tk::Interp* interp = nullptr;
    std::string command;   // the Tcl command's name; empty once it is deleted
    std::string after_id;  // what `after` returned for the step waiting now
    std::function<void()> fn;
    bool fired = false;
    bool cancelled = false;

    void delete_command() {
        if (command.empty()) return;
        const std::string name = std::move(command);
        command.clear();
        (*interp)("rename", name, "");
    }
};

namespace {

using tk::Obj;

// The timer's command: called with "fire" it runs the timer; with "idle" it
// schedules itself as a timer due at once.
std::shared_ptr<Timer::State> make_state(tk::Interp& interp, std::function<void()> fn) {
    auto state = std::make_shared<Timer::State>();
    state->interp = &interp;
    state->fn = std::move(fn);
    // The command holds the state; the state names the command only.
    Obj command = interp.command([state](const tk::CommandArgs& args) {
        if (!args.empty() && args[0].str() == "idle") {
            state->after_id = (*state->interp)("after", 0, Obj::list({state->command, "fire"})).str();
            return;
        }
        state->after_id.clear();
        state->fired = true;
        std::function<void()> run = std::move(state->fn);
        state->delete_command();
        run();
    });
    state->command = command.str();
    return state;
}

}  // namespace

void Timer::cancel() const {
    if (!state_ || state_->fired || state_->cancelled) return;
    state_->cancelled = true;
    state_->fn = nullptr;
    tk::Interp& interp = *state_->interp;
    if (!state_->after_id.empty()) interp("after", "cancel", state_->after_id);
    state_->after_id.clear();
    state_->delete_command();
}

bool Timer::pending() const { return state_ && !state_->fired && !state_->cancelled; }

Timer after_ms(tk::Interp& interp, int delay_ms, std::function<void()> fn) {
    auto state = make_state(interp, std::move(fn));
    state->after_id = interp("after", delay_ms, Obj::list({state->command, "fire"})).str();
    return Timer(state);
}

Timer when_idle(tk::Interp& interp, std::function<void()> fn) {
    auto state = make_state(interp, std::move(fn));
    state->after_id = interp("after", "idle", Obj::list({state->command, "fire"})).str();
    return Timer(state);
}

Timer at_next_idle(tk::Interp& interp, std::function<void()> fn) {
    auto state = make_state(interp, std::move(fn));
    state->after_id = interp("after", "idle", Obj::list({state->command, "idle"})).str();
    return Timer(state);
}

}  // namespace velmora::ui
