// The mod installer as the card sees it: requests to install, update,
// repair or remove a mod are queued and run one at a time, in the order
// given, on one worker thread of the service (mods/install_job.hpp does the
// work); the first thing the worker does, before any request, is finish or
// undo every placement a previous run left cut (recover_placements).
//
// Use from the interface thread:
//   auto service = InstallService::start(platform, settings);   // once, at start
//   service->submit(request, {on_progress, on_finished});        // a card's button
//   service->cancel(id);                                         // "✖  İptal"
//   service->state(id);                                          // queued, running or idle
// The callbacks run on the worker thread, never on the interface thread:
// the interface hands them over with its hand-off (post) and must not
// touch a widget from them. on_progress comes at most once per 80 ms;
// on_finished comes exactly once per accepted request, also for a request
// cancelled while it was queued (status cancelled, no notice). Capture
// values in the callbacks (the card's id, a weak reference to the view),
// never a reference to a window that may be gone when they run.
//
// The service lives as long as its worker: the worker holds it, so the
// caller may drop its pointer at any time; a request still queued then
// runs all the same. close() lets the worker end once its queue is empty;
// otherwise, at the end of the program the worker is abandoned (the process
// ends without waiting for it), as every background thread of the launcher.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mods/install_job.hpp"
#include "mods/placement_executor.hpp"
#include "platform/platform.hpp"

namespace velmora::mods {

struct InstallCallbacks {
    InstallProgressCallback on_progress;
    std::function<void(const InstallOutcome& outcome)> on_finished;
};

class InstallService : public std::enable_shared_from_this<InstallService> {
public:
    enum class State { idle, queued, running };

    // Starts the worker; `on_recovered` (optional) receives what recovery
    // found, on the worker thread, before any request runs. With `after`
    // (a closed service, e.g. the one for the former mods folder), the new
    // worker begins only once that one's worker has ended, so that requests
    // still run one at a time and the install record has one writer.
    static std::shared_ptr<InstallService> start(
        platform::Platform& platform, InstallSettings settings,
        std::function<void(const std::vector<RecoveredPlacement>&)> on_recovered = {},
        std::shared_ptr<InstallService> after = nullptr);

    // Queues the request for the mod of the record's `id`. False (and no
    // callback) when the record has no valid id, or a request of this mod
    // is queued or running already (and not being cancelled).
    bool submit(InstallRequest request, InstallCallbacks callbacks);
    // Cancels the mod's requests: a queued one does not run (it is reported
    // cancelled in its turn), a running one stops at its next piece and
    // keeps what it fetched for the next try.
    void cancel(const std::string& id);
    State state(const std::string& id) const;
    // Takes no further request; the worker ends once the requests queued
    // have been reported (cancel them first to end it at once). For the
    // window closing, or a service replaced by one for another folder.
    void close();
    // Waits until the worker has ended (after close()).
    void wait_ended();

    // Called on the worker after every placement step (tests pause there).
    void set_step_hook(std::function<void(const PlacementStep&)> hook);

    InstallService(platform::Platform& platform, InstallSettings settings);  // use start()

private:
    struct Pending {
        std::string id;
        InstallRequest request;
        InstallCallbacks callbacks;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    void work(std::function<void(const std::vector<RecoveredPlacement>&)> on_recovered);
    void run(Pending& pending);

    platform::Platform& platform_;
    const InstallSettings settings_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Pending> queue_;
    bool closed_ = false;
    bool ended_ = false;  // the worker has returned
    std::condition_variable ended_signal_;
    std::string running_;  // the id of the request running now
    std::shared_ptr<std::atomic<bool>> running_cancel_;
    std::function<void(const PlacementStep&)> step_hook_;
};

}  // namespace velmora::mods
