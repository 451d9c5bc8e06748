// Work off the interface thread, and the way its result comes back.
//
// Whoever asks for work (a view, a dialog, a mod card) owns a Liveness
// token. Each piece of work belongs to the token's current round: renewing
// the token starts a new round, destroying it ends the last one. A result,
// a progress report or a failure of a round that has ended is dropped on the
// interface thread, so nothing is drawn for a view that has been left or
// into a dialog that has closed. Ending a round also raises its cancellation
// flag, which the work may test to stop early.
//
// The work runs on a detached worker thread and must hold copies only (never
// a reference to a window, view or widget, which may be gone first); it
// touches no widget and no Tcl. What escapes it is caught and written as one
// diagnostic line through the sanitiser.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/diagnostic_sink.hpp"
#include "ui/tk/handoff.hpp"

namespace velmora::ui {

// Raised when the round that a piece of work belongs to ends.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// One round of a Liveness token, as a worker holds it.
class Round {
public:
    Round() = default;
    // Still the token's current round (false once renewed or destroyed).
    bool current() const { return flag_ && !flag_->load(); }
    const CancelFlag& cancel_flag() const { return flag_; }

private:
    friend class Liveness;
    explicit Round(CancelFlag flag) : flag_(std::move(flag)) {}
    CancelFlag flag_;
};

// Owned by whoever asks for work; interface thread only.
class Liveness {
public:
    Liveness() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    ~Liveness() { flag_->store(true); }
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    // Ends the current round (its flag is raised) and opens a new one.
    Round renew() {
        flag_->store(true);
        flag_ = std::make_shared<std::atomic<bool>>(false);
        return Round(flag_);
    }
    Round current() const { return Round(flag_); }

private:
    CancelFlag flag_;
};

class Background {
public:
    Background() = default;
    // `secret` is hidden in every diagnostic line written here.
    Background(tk::HandOff handoff, core::DiagnosticSink& out, std::string secret = {})
        : handoff_(std::move(handoff)), out_(&out), secret_(std::move(secret)) {}

    // Runs `fn` on the interface thread, if `round` is still current by then.
    // Callable from any thread.
    void deliver(const Round& round, std::function<void()> fn) const {
        handoff_.post([round, fn = std::move(fn)] {
            if (round.current()) fn();
        });
    }

    // Runs `work` on a new worker thread, with the round's cancellation flag
    // when it takes one (`const CancelFlag&`). Its result goes to `done` on
    // the interface thread (`done()` for work that returns nothing). When
    // `work` throws, the line `failure_prefix` + the error's text is written
    // and `failed`, when given, runs on the interface thread instead. Both
    // only while `round` is current.
    template <class Work, class Done>
    void run(Round round, std::string_view failure_prefix, Work work, Done done,
             std::function<void()> failed = {}) const {
        std::thread([self = *this, round = std::move(round), prefix = std::string(failure_prefix),
                     work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
            try {
                if constexpr (std::is_void_v<decltype(self.call(work, round))>) {
                    self.call(work, round);
                    self.deliver(round, std::move(done));
                } else {
                    self.deliver(round, [done = std::move(done), result = self.call(work, round)]() mutable {
                        done(std::move(result));
                    });
                }
            } catch (const std::exception& error) {
                self.report(prefix, error.what(), round, std::move(failed));
            } catch (...) {
                self.report(prefix, "unknown exception", round, std::move(failed));
            }
        }).detach();
    }

private:
    template <class Work>
    static decltype(auto) call(Work& work, const Round& round) {
        if constexpr (std::is_invocable_v<Work&, const CancelFlag&>)
            return work(round.cancel_flag());
        else
            return work();
    }
    void report(const std::string& prefix, std::string_view detail, const Round& round,
                std::function<void()> failed) const;

    tk::HandOff handoff_;
    core::DiagnosticSink* out_ = nullptr;
    std::string secret_;
};

}  // namespace velmora::ui
