// One launcher at a time, on the in-memory platform: what a start does when
// the name is free, held, held by a launcher on its way out, or cannot be
// claimed at all, and how the holder answers a request.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "ui/app/single_instance.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using ui::InstanceStart;

TEST(SingleInstance, TheFirstStartClaimsAndASecondOneHandsOver) {
    MemoryPlatform machine;
    TextSink out;
    const InstanceStart first = ui::claim_launcher_instance(machine, out);
    ASSERT_EQ(first.outcome, InstanceStart::Outcome::first);
    ASSERT_TRUE(first.claim);

    const InstanceStart second = ui::claim_launcher_instance(machine, out);
    EXPECT_EQ(second.outcome, InstanceStart::Outcome::handed_over);
    EXPECT_FALSE(second.claim);
    EXPECT_TRUE(first.claim->wait_for_request(0ms));  // the second one asked it to show itself
    EXPECT_FALSE(first.claim->wait_for_request(0ms));
    EXPECT_EQ(out.str(), "");
}

TEST(SingleInstance, WithoutAPlaceForTheClaimTheLauncherRunsUnclaimed) {
    MemoryPlatform machine;
    machine.refuse_instance_claims = true;
    TextSink out;
    const InstanceStart start = ui::claim_launcher_instance(machine, out);
    EXPECT_EQ(start.outcome, InstanceStart::Outcome::unclaimed);
    EXPECT_FALSE(start.claim);
    EXPECT_EQ(out.str(), "Single instance unavailable: no place for an instance claim\n");
}

// The replacement script's start waits for the old launcher's claim, which
// goes when the old process ends, and does not hand over to it.
TEST(SingleInstance, TheReplacementsStartWaitsForTheOldClaim) {
    MemoryPlatform machine;
    TextSink out;
    auto old_claim = machine.claim_instance(ui::INSTANCE_NAME);
    ASSERT_TRUE(old_claim);
    machine.set_env("VELMORA_UPDATE_MARKER", "Velmora_Launcher_updater_1.ok");
    std::thread old_launcher_ends([&] {
        std::this_thread::sleep_for(300ms);
        old_claim.reset();
    });
    const auto started = std::chrono::steady_clock::now();
    const InstanceStart start = ui::claim_launcher_instance(machine, out);
    old_launcher_ends.join();
    EXPECT_EQ(start.outcome, InstanceStart::Outcome::first);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 290ms);
}

class SingleInstanceAnswers : public TkTest {};

// Each request runs the answer on the interface thread; the listener ends
// with its hand-off.
TEST_F(SingleInstanceAnswers, RequestsRunTheAnswerOnTheInterfaceThread) {
    MemoryPlatform machine;
    std::shared_ptr<platform::InstanceClaim> claim = machine.claim_instance(ui::INSTANCE_NAME);
    ui::tk::HandOff handoff(tk());
    const std::thread::id interface_thread = std::this_thread::get_id();
    int answered = 0;
    ui::answer_show_requests(claim, handoff, [&] {
        EXPECT_EQ(std::this_thread::get_id(), interface_thread);
        ++answered;
    });
    EXPECT_TRUE(machine.ask_instance_to_show(ui::INSTANCE_NAME, 0ms));
    ASSERT_TRUE(pump_until([&] { return answered == 1; }));
    EXPECT_TRUE(machine.ask_instance_to_show(ui::INSTANCE_NAME, 0ms));
    ASSERT_TRUE(pump_until([&] { return answered == 2; }));

    handoff.close();
    std::weak_ptr<platform::InstanceClaim> held = claim;
    claim.reset();
    ASSERT_TRUE(pump_until([&] { return held.expired(); }, 2s));  // the listener let it go
    EXPECT_TRUE(machine.claim_instance(ui::INSTANCE_NAME));
}

}  // namespace
}  // namespace velmora::testing
