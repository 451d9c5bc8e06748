// Hands work from any thread to the user-interface thread. Callbacks run one
// at a time on the user-interface thread, in the order posted; one posted
// before the event loop starts runs once it starts; once the root window is
// destroyed, posted callbacks are dropped.
//
// Posting threads never call into Tcl beyond waking the notifier: Tcl's
// allocator keeps a cache per calling thread that a short-lived foreign
// thread would leak, so the queue is ours and an event source on the
// user-interface thread turns its entries into Tcl events.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <tcl.h>

namespace velmora::ui::tk {

class Interp;

class HandOff {
public:
    HandOff() = default;
    explicit HandOff(Interp& interp);  // call on the user-interface thread

    // Callable from any thread; copies of a HandOff share one target.
    void post(std::function<void()> callback) const;
    bool alive() const { return state_ && state_->alive.load(); }
    // Drops everything posted from now on, and whatever is still queued.
    void close() const {
        if (state_) state_->alive.store(false);
    }

    struct State {
        Tcl_ThreadId ui_thread{};
        std::atomic<bool> alive{true};
        std::mutex mutex;
        std::deque<std::function<void()>> pending;
    };

private:
    std::shared_ptr<State> state_;
};

}  // namespace velmora::ui::tk
