// Work of one asker that must never overlap with itself: a view's fetches.
// A worker waits for its turn before it starts; a worker whose round ends
// while it waits gives up its place without running, so a burst of quick
// openings leaves at most one transfer per view, the latest one asked for
// (the earlier ones have been aborted by then and end within a few tens of
// milliseconds). Any thread; copies share one queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "ui/tk/background.hpp"

namespace velmora::ui {

class OneAtATime {
public:
    class Turn {
    public:
        Turn() = default;
        ~Turn() { release(); }
        Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        // Held: the work may run.
        explicit operator bool() const { return state_ != nullptr; }

    private:
        friend class OneAtATime;
        struct State;
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void release();
        std::shared_ptr<State> state_;
    };

    OneAtATime();
    // Blocks until no other turn is held, then holds it; an empty Turn once
    // `cancel` is raised first (tested every few milliseconds).
    Turn wait_turn(const CancelFlag& cancel) const;
    // Whether a turn is held now.
    bool busy() const;

private:
    std::shared_ptr<Turn::State> state_;
};

}  // namespace velmora::ui
