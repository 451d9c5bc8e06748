// One launcher at a time. A start claims the launcher's name for the user's
// session through the platform (platform/system.hpp); when another launcher
// holds it, that one is asked to bring its window to the front, and this
// start ends with status 0. The running launcher listens for such requests
// on a worker and answers them on the interface thread.
//
// The replacement script starts the new launcher right after the old one has
// ended; the old claim goes with its process, but in case the old process is
// still on its way out, a start made by the script waits for the claim
// instead of handing over.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/diagnostic_sink.hpp"
#include "platform/platform.hpp"
#include "ui/tk/handoff.hpp"

namespace velmora::ui {

inline constexpr const char* INSTANCE_NAME = "velmora-launcher";
// How long a second start tries to reach the running launcher.
inline constexpr std::chrono::milliseconds SHOW_REQUEST_WAIT{1500};
// How long a start by the replacement script waits for the old claim.
inline constexpr std::chrono::milliseconds REPLACEMENT_CLAIM_WAIT{15000};

struct InstanceStart {
    enum class Outcome {
        first,        // this launcher runs; `claim` holds the name
        handed_over,  // another launcher runs and was asked to show itself: end now
        unclaimed,    // no claim could be made: this launcher runs without one
    };
    Outcome outcome = Outcome::unclaimed;
    std::shared_ptr<platform::InstanceClaim> claim;
};

// Claims the launcher's name for this start (above). A start with no place
// for a claim runs all the same, after the line "Single instance
// unavailable: {e}".
InstanceStart claim_launcher_instance(platform::Platform& platform, core::DiagnosticSink& out);

// Listens on a worker for requests to `claim`'s holder; each one runs `show`
// on the interface thread. Ends once `handoff` is closed.
void answer_show_requests(std::shared_ptr<platform::InstanceClaim> claim, tk::HandOff handoff,
                          std::function<void()> show);

}  // namespace velmora::ui
