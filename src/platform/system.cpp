/*
 * Holds System's defaults for platforms that lack a feature, and the exit work: before_exit queues
 * steps under a mutex, and run_before_exit empties the queue and runs them in order.
 */
#include "platform/system.hpp"

namespace velmora::platform {

std::optional<std::string> System::short_path(std::string_view) const { return std::nullopt; }

std::optional<std::string> System::downloads_folder() const { return std::nullopt; }

std::string System::os_version() const { return {}; }

std::chrono::minutes System::utc_offset(std::chrono::system_clock::time_point) const { return {}; }

// The empty answer has Kind::environment, not direct.
ProxyChoice System::proxy_for_url(std::string_view) const { return {}; }

ProgramAnswer System::open_with_program(std::string_view program, const std::vector<std::string>&) {
    return {ProgramAnswer::Kind::not_found, std::string(program) + ": no such program on this platform"};
}

void System::before_exit(std::function<void()> work) {
    std::lock_guard lock(exit_work_->mutex);
    exit_work_->steps.push_back(std::move(work));
}

void System::run_before_exit() noexcept {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(exit_work_->mutex);
        // Swapped out so that the steps run unlocked: one may call before_exit without deadlock,
        // though what it adds waits for another call.
        work.swap(exit_work_->steps);
    }
    for (auto& step : work) {
        try {
            step();
        } catch (...) {
            // The process ends all the same; nothing is left to report to.
        }
    }
}

}  // namespace velmora::platform
