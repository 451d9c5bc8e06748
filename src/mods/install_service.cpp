/*
 * Runs mod requests one after another on a single worker thread. One mutex guards the queue, the
 * running id and the flags that callers share with the worker. submit() queues and signals; work()
 * recovers cut placements first, then takes each request and calls run() with the mutex free.
 * cancel() only sets a flag. wait_ended() returns only after close(), as the worker's loop has no
 * other way out.
 */
#include "mods/install_service.hpp"

#include <thread>

#include "mods/install_rules.hpp"

namespace velmora::mods {

InstallService::InstallService(platform::Platform& platform, InstallSettings settings)
    : platform_(platform), settings_(std::move(settings)) {}

std::shared_ptr<InstallService> InstallService::start(
    platform::Platform& platform, InstallSettings settings,
    std::function<void(const std::vector<RecoveredPlacement>&)> on_recovered, std::shared_ptr<InstallService> after) {
    auto service = std::make_shared<InstallService>(platform, std::move(settings));
    // The worker holds the service: it outlives every pointer the caller drops.
    std::thread([service, on_recovered = std::move(on_recovered), after = std::move(after)]() mutable {
        if (after) after->wait_ended();
        // Lets go of the earlier service here; otherwise this thread would keep it alive for as
        // long as it runs.
        after.reset();
        service->work(std::move(on_recovered));
        std::lock_guard lock(service->mutex_);
        // Set under the mutex so that wait_ended() cannot test the flag and then miss the signal.
        // The lock is released before the captured pointer, which may be the last one holding the
        // service.
        service->ended_ = true;
        service->ended_signal_.notify_all();
    }).detach();
    return service;
}

void InstallService::wait_ended() {
    std::unique_lock lock(mutex_);
    ended_signal_.wait(lock, [this] { return ended_; });
}

bool InstallService::submit(InstallRequest request, InstallCallbacks callbacks) {
    const nlohmann::json& mod = request.mod;
    const auto id = mod.is_object() ? mod.find("id") : mod.end();
    if (!mod.is_object() || id == mod.end() || !id->is_string() || !is_mod_id(id->get<std::string>())) return false;
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // A copy, because `id` points into the request, which is moved into the queue below.
    const std::string key = id->get<std::string>();
    // A request being cancelled does not hold the mod: the new one follows it.
    if (running_ == key && !(running_cancel_ && running_cancel_->load())) return false;
    // Example: while a cancelled request for a mod is still queued, a second one is accepted
    // behind it; the first is reported cancelled, then the second runs.
    for (const Pending& pending : queue_)
        if (pending.id == key && !pending.cancel->load()) return false;
    // The flag is shared: once work() has moved the entry out of the queue, cancel() still reaches
    // the same flag through running_cancel_.
    queue_.push_back({key, std::move(request), std::move(callbacks), std::make_shared<std::atomic<bool>>(false)});
    queued_.notify_one();
    return true;
}

void InstallService::cancel(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (running_ == id && running_cancel_) running_cancel_->store(true);
    // A queued request stays in the queue, flagged: the worker reports it
    // cancelled when its turn comes, without running it.
    for (Pending& pending : queue_)
        if (pending.id == id) pending.cancel->store(true);
}

InstallService::State InstallService::state(const std::string& id) const {
    std::lock_guard lock(mutex_);
    if (running_ == id) return State::running;
    for (const Pending& pending : queue_)
        if (pending.id == id) return pending.cancel->load() ? State::idle : State::queued;
    return State::idle;
}

void InstallService::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queued_.notify_one();
}

void InstallService::set_step_hook(std::function<void(const PlacementStep&)> hook) {
    std::lock_guard lock(mutex_);
    step_hook_ = std::move(hook);
}

void InstallService::work(std::function<void(const std::vector<RecoveredPlacement>&)> on_recovered) {
    const std::vector<RecoveredPlacement> recovered = recover_placements(platform_, settings_.paths, settings_.retry);
    if (on_recovered) on_recovered(recovered);
    for (;;) {
        Pending pending;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return !queue_.empty() || closed_; });
            if (queue_.empty()) return;  // closed
            pending = std::move(queue_.front());
            queue_.pop_front();
            running_ = pending.id;
            running_cancel_ = pending.cancel;
        }
        run(pending);
        // Cleared only after on_finished has returned, so state() still says running during that
        // callback. The lock ends with the loop body, before the next wait takes the mutex.
        std::lock_guard lock(mutex_);
        running_.clear();
        running_cancel_.reset();
    }
}

void InstallService::run(Pending& pending) {
    InstallOutcome outcome;
    if (pending.cancel->load()) {
        outcome.status = InstallOutcome::Status::cancelled;  // dropped while queued
    } else {
        std::function<void(const PlacementStep&)> hook;
        {
            std::lock_guard lock(mutex_);
            // Copied so that the hook runs without the mutex held; a hook set during an install
            // takes effect with the next one.
            hook = step_hook_;
        }
        outcome = run_install(platform_, settings_, pending.request, pending.callbacks.on_progress,
                              pending.cancel.get(), hook);
    }
    if (pending.callbacks.on_finished) pending.callbacks.on_finished(outcome);
}

}  // namespace velmora::mods
