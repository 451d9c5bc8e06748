#include "ui/tk/one_at_a_time.hpp"

#include <chrono>

namespace velmora::ui {

struct OneAtATime::Turn::State {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

namespace {
// How often a waiting worker looks at its cancellation flag (it is raised
// on the interface thread, which does not wake waiters).
constexpr auto CANCEL_POLL = std::chrono::milliseconds(5);
}  // namespace

void OneAtATime::Turn::release() {
    if (!state_) return;
    {
        const std::lock_guard lock(state_->mutex);
        state_->held = false;
    }
    state_->released.notify_all();
    state_.reset();
}

OneAtATime::OneAtATime() : state_(std::make_shared<Turn::State>()) {}

OneAtATime::Turn OneAtATime::wait_turn(const CancelFlag& cancel) const {
    std::unique_lock lock(state_->mutex);
    for (;;) {
        if (cancel && cancel->load()) return Turn();
        if (!state_->held) break;
        state_->released.wait_for(lock, CANCEL_POLL);
    }
    state_->held = true;
    return Turn(state_);
}

bool OneAtATime::busy() const {
    const std::lock_guard lock(state_->mutex);
    return state_->held;
}

}  // namespace velmora::ui
