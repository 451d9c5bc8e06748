// The last requests that failed, for the support report: each one's address
// without its query, its HTTP status (0 when no answer came) and when it
// failed. Kept in memory for the process, the newest KEPT only.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::net {

struct RequestFailure {
    std::string address;  // without query and fragment
    long status = 0;      // 0: no HTTP answer (connection, time-out, TLS, ...)
    std::string kind;     // "status", "transport", "timed_out", "too_large", "too_slow"
    std::chrono::system_clock::time_point time;
};

class RequestFailures {
public:
    static constexpr std::size_t KEPT = 20;

    void record(std::string_view address, long status, std::string kind,
                std::chrono::system_clock::time_point time = std::chrono::system_clock::now());
    // Oldest first.
    std::vector<RequestFailure> last() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<RequestFailure> failures_;
};

// The process's history, which send() and download() record into.
RequestFailures& request_failures();

}  // namespace velmora::net
