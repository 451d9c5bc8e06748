#include "ui/app/single_instance.hpp"

#include <thread>

#include "core/diagnostic_line.hpp"
#include "launcher/update/update_markers.hpp"

namespace velmora::ui {
namespace {

using namespace std::chrono_literals;

// Between two tries for a claim that is still held.
constexpr std::chrono::milliseconds CLAIM_RETRY{100};
// How long the listener waits before it looks at its hand-off again.
constexpr std::chrono::milliseconds LISTEN_SLICE{250};

}  // namespace

InstanceStart claim_launcher_instance(platform::Platform& platform, core::DiagnosticSink& out) {
    const bool started_by_replacement = platform.environment(launcher::UPDATE_MARKER_VARIABLE).has_value();
    const auto deadline = std::chrono::steady_clock::now() + REPLACEMENT_CLAIM_WAIT;
    try {
        for (;;) {
            if (std::unique_ptr<platform::InstanceClaim> claim = platform.claim_instance(INSTANCE_NAME))
                return {InstanceStart::Outcome::first, std::move(claim)};
            if (!started_by_replacement || std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(CLAIM_RETRY);
        }
    } catch (const std::exception& error) {
        core::write_diagnostic_line(out, "Single instance unavailable: ", error.what());
        return {};
    }
    // The holder shows itself; when it does not answer, it is on its way out
    // or hung, and a window of ours would only be a second one.
    platform.ask_instance_to_show(INSTANCE_NAME, SHOW_REQUEST_WAIT);
    return {InstanceStart::Outcome::handed_over, nullptr};
}

void answer_show_requests(std::shared_ptr<platform::InstanceClaim> claim, tk::HandOff handoff,
                          std::function<void()> show) {
    if (!claim) return;
    std::thread([claim = std::move(claim), handoff = std::move(handoff), show = std::move(show)] {
        while (handoff.alive()) {
            if (claim->wait_for_request(LISTEN_SLICE)) handoff.post(show);
        }
    }).detach();
}

}  // namespace velmora::ui
