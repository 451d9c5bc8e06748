/*
 * Turns running byte counts into throttled reports of speed and time left. A stream begins with
 * start, which clears the report history; advance then reports when the interval allows, and
 * finish fills in a final count not yet reported.
 */
#include "transfer/progress_meter.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::transfer {

namespace {
constexpr double MAX_ETA = 9.0e18;  // seconds; below 2^63
}

ProgressMeter::ProgressMeter(ProgressCallback callback, Clock::duration interval, TimeSource now)
    : callback_(std::move(callback)), interval_(interval), now_(now) {}

void ProgressMeter::start(std::uint64_t total, std::uint64_t already) {
    total_ = total;
    done_ = already;
    already_ = already;
    start_time_ = now_();
    last_report_.reset();
    last_reported_.reset();
}

void ProgressMeter::advance(std::uint64_t done) {
    done_ = done;
    if (!callback_) return;
    const Clock::time_point now = now_();
    if (last_report_ && now - *last_report_ <= interval_) return;
    report(now);
}

void ProgressMeter::finish() {
    // Before the first report last_reported_ is empty and equals no count, so even a stream of
    // zero bytes gets one report.
    if (!callback_ || last_reported_ == done_) return;
    report(now_());
}

// For example, start(1000, 400) and 600 bytes done after 2 seconds give 200 fresh bytes, a speed
// of 100 and 400 / 100 = 4 seconds left.
void ProgressMeter::report(Clock::time_point now) {
    last_report_ = now;
    last_reported_ = done_;
    const double elapsed = std::chrono::duration<double>(now - start_time_).count();
    const double fresh = done_ > already_ ? static_cast<double>(done_ - already_) : 0.0;
    const double speed = fresh / std::max(0.001, elapsed);
    // Held below 2^63 seconds: an announced length near the largest one, at
    // under a byte a second, would not fit the result.
    const double left =
        total_ > 0 ? (static_cast<double>(total_) - static_cast<double>(done_)) / std::max(1.0, speed) : 0.0;
    const auto eta_sec = static_cast<std::int64_t>(std::trunc(std::clamp(left, -MAX_ETA, MAX_ETA)));
    callback_(done_, total_, speed, eta_sec);
}

}  // namespace velmora::transfer
