/*
 * Keeps a bounded queue behind one mutex: record adds at the back and drops from the front, and
 * last copies the queue out.
 */
#include "net/request_failures.hpp"

#include "core/address_query.hpp"

namespace velmora::net {

void RequestFailures::record(std::string_view address, long status, std::string kind,
                             std::chrono::system_clock::time_point time) {
    // Built before locking, so the text work does not hold up other threads.
    RequestFailure failure{core::address_without_query(address), status, std::move(kind), time};
    std::lock_guard lock(mutex_);
    failures_.push_back(std::move(failure));
    while (failures_.size() > KEPT) failures_.pop_front();
}

std::vector<RequestFailure> RequestFailures::last() const {
    std::lock_guard lock(mutex_);
    // A copy, so the caller can walk it while new failures are recorded.
    return {failures_.begin(), failures_.end()};
}

void RequestFailures::clear() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

RequestFailures& request_failures() {
    static RequestFailures history;
    return history;
}

}  // namespace velmora::net
