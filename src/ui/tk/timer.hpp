// One-shot timers on the interface thread. Each is a Tcl command of its own
// that deletes itself once it has fired or been cancelled, so a view that
// schedules thousands of them leaves nothing behind.
#pragma once

#include <functional>
#include <memory>

#include "ui/tk/interp.hpp"

namespace velmora::ui {

class Timer {
public:
    Timer() = default;
    // Keeps `fn` from running and takes the timer off Tcl's list; harmless
    // once it has run or when it was never set.
    void cancel() const;
    // Scheduled, neither fired nor cancelled.
    bool pending() const;

    struct State;

private:
    friend Timer after_ms(tk::Interp&, int, std::function<void()>);
    friend Timer when_idle(tk::Interp&, std::function<void()>);
    friend Timer at_next_idle(tk::Interp&, std::function<void()>);
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Runs `fn` once, `delay_ms` milliseconds from now.
Timer after_ms(tk::Interp& interp, int delay_ms, std::function<void()> fn);

// Runs `fn` once when the event loop is next idle (Tk's own idle work, such
// as geometry and redrawing, runs at the same point; `update idletasks`
// runs it too).
Timer when_idle(tk::Interp& interp, std::function<void()> fn);

// Runs `fn` once after the next idle point, as a timer due at once (the
// usual "after idle, after 0"): the event loop does its idle work first, and
// an `update idletasks` can only schedule it, never run it; a timer of a
// millisecond or more would wait a whole clock tick on Windows.
Timer at_next_idle(tk::Interp& interp, std::function<void()> fn);

}  // namespace velmora::ui
