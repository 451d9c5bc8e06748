// Progress of a stream of bytes, reported to an observer at most once per
// interval: bytes so far, bytes announced, average speed and seconds left.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace velmora::transfer {

// Progress of a transfer: bytes so far, bytes announced (0 when none),
// average bytes per second since the start, and seconds left (0 when
// nothing was announced; negative when the stream outgrows the announcement).
using ProgressCallback =
    std::function<void(std::uint64_t downloaded, std::uint64_t total, double speed, std::int64_t eta_sec)>;

class ProgressMeter {
public:
    using Clock = std::chrono::steady_clock;
    using TimeSource = Clock::time_point (*)();
    static constexpr std::chrono::milliseconds DEFAULT_INTERVAL{80};

    // Reports go to `callback` (none: the meter only counts), never two
    // within `interval` of each other; the first advance always reports.
    // Time is read from `now` (the steady clock unless a test drives it).
    explicit ProgressMeter(ProgressCallback callback, Clock::duration interval = DEFAULT_INTERVAL,
                           TimeSource now = &Clock::now);

    // Starts the clock for a stream of `total` announced bytes (0: unknown)
    // of which `already` were there before it (a resumed transfer): they
    // count as done but not toward the speed.
    void start(std::uint64_t total, std::uint64_t already = 0);
    // `done` bytes so far; reports when more than the interval has passed
    // since the last report (strictly).
    void advance(std::uint64_t done);
    // The stream has ended: reports the final count unless the last report
    // already gave it, whatever the interval, so the observer's last figures
    // are the whole stream's.
    void finish();

    std::uint64_t total() const { return total_; }
    std::uint64_t done() const { return done_; }

private:
    ProgressCallback callback_;
    Clock::duration interval_;
    TimeSource now_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t already_ = 0;
    Clock::time_point start_time_{};
    std::optional<Clock::time_point> last_report_;  // none yet: the first advance reports
    std::optional<std::uint64_t> last_reported_;     // the count of the last report
    void report(Clock::time_point now);
};

}  // namespace velmora::transfer
