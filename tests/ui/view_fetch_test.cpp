// The views' fetches against a server that drips one byte every two
// seconds: leaving or reopening a view aborts the transfer it started, a
// view never runs two fetches at once, closing the window aborts every
// transfer, and a dripping library ends within its deadline.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLibraryRoute = "/api/launcher/library";
constexpr const char* kStoreRoute = "/rest/v1/mod_packages";
constexpr const char* kVersionRoute = "/api/launcher/version";
constexpr auto kDrip = 2s;

std::size_t entries(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}
// This process's threads and open descriptors (the listing's own
// descriptor counts in both the baseline and the later count).
std::size_t threads() { return entries("/proc/self/task"); }
std::size_t descriptors() { return entries("/proc/self/fd"); }

class FetchAborts : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        // Fonts, images and the toolkit's own set-up are in place before
        // anything is counted: a first window, its fetches failing at once.
        make_launcher();
        ASSERT_TRUE(wait_for_library_draw());
        launcher_.reset();
        TkTest::TearDown();
        start_afresh();

        demo = std::make_unique<DemoBackend>();
        // The server's pool of threads starts once it listens.
        pump_until([] { return false; }, 200ms);
        *backend = demo->config();
        // Each byte comes well inside the time-out, so only an abort (or
        // the deadline, twice the time-out) ends a dripping read.
        backend->timeouts.library = backend->timeouts.store = 10s;
    }
    std::size_t under_way(const char* route) { return demo->server().replies_under_way(route); }
    std::size_t asked(const char* route) {
        std::size_t count = 0;
        for (const auto& request : demo->server().requests()) count += request.path == route;
        return count;
    }
    void press(const char* tab) {
        call({window().nav_buttons().at(tab).path(), "invoke"});
        pump_pending();
    }

    std::unique_ptr<DemoBackend> demo;
};

TEST_F(FetchAborts, TenQuickSwitchesLeaveOneFetchPerViewAndNothingBehind) {
    demo->trickle(kLibraryRoute, 1, kDrip);
    demo->trickle(kStoreRoute, 1, kDrip);
    LauncherTestAccess w = make_launcher();
    // The start: the library dripping, the update check answered and done.
    ASSERT_TRUE(pump_until([&] {
        return under_way(kLibraryRoute) == 1 && asked(kVersionRoute) == 1 && under_way(kVersionRoute) == 0;
    }));
    pump_until([] { return false; }, 300ms);  // the update check's worker ends
    const std::size_t threads_before = threads(), descriptors_before = descriptors();

    for (int i = 0; i < 10; ++i) press(i % 2 == 0 ? "store" : "library");

    // Once the aborts have landed: the library's latest fetch drips on,
    // alone; nothing of the store's five is left, on either side.
    const auto settled = [&] {
        return under_way(kLibraryRoute) <= 1 && under_way(kStoreRoute) == 0 && threads() <= threads_before &&
               descriptors() <= descriptors_before;
    };
    EXPECT_TRUE(pump_until(settled, 1500ms));
    EXPECT_EQ(under_way(kLibraryRoute), 1u);
    EXPECT_EQ(under_way(kStoreRoute), 0u);
    EXPECT_LE(threads(), threads_before);
    EXPECT_LE(descriptors(), descriptors_before);
    EXPECT_TRUE(w.library().fetching());
    EXPECT_FALSE(w.store().fetching());
    // Six openings of the library and five of the store at most asked.
    EXPECT_LE(asked(kLibraryRoute), 6u);
    EXPECT_LE(asked(kStoreRoute), 5u);
    EXPECT_EQ(cget(w.views_container().children().at(0), "-text"), "Kütüphaneniz taranıyor...");
    // Aborts are not failures: no diagnostic line.
    EXPECT_EQ(out->lines_starting("Library fetch error"), "");
    EXPECT_EQ(out->lines_starting("Store fetch error"), "");
}

TEST_F(FetchAborts, ClosingTheWindowAbortsEveryTransfer) {
    demo->trickle(kLibraryRoute, 1, kDrip);
    demo->trickle(kVersionRoute, 1, kDrip);
    const std::size_t threads_before = threads(), descriptors_before = descriptors();
    LauncherTestAccess w = make_launcher();
    ASSERT_TRUE(pump_until([&] { return under_way(kLibraryRoute) == 1 && under_way(kVersionRoute) == 1; }));
    EXPECT_GT(threads(), threads_before);

    // What closing the window does to it: its frame goes.
    const auto closed_at = std::chrono::steady_clock::now();
    call({"destroy", w.main_container().path()});
    EXPECT_TRUE(pump_until(
        [&] {
            return under_way(kLibraryRoute) == 0 && under_way(kVersionRoute) == 0 && threads() <= threads_before &&
                   descriptors() <= descriptors_before;
        },
        1s));
    EXPECT_LT(seconds_since(closed_at), 0.5);
    EXPECT_LE(threads(), threads_before);
    EXPECT_LE(descriptors(), descriptors_before);
    EXPECT_EQ(out->text(), "");
}

// One byte every two seconds never lets the 2.5-second time-out fire: the
// deadline (twice the time-out) ends the read, with the diagnostic line and
// the view's ordinary fallback.
TEST_F(FetchAborts, DrippingLibraryEndsWithinItsDeadline) {
    demo->trickle(kLibraryRoute, 1, kDrip);
    backend->timeouts.library = 2500ms;
    const auto start = std::chrono::steady_clock::now();
    LauncherTestAccess w = make_launcher();
    ASSERT_TRUE(pump_until([&] { return library_drawn(); }, 8s));
    const double took = seconds_since(start);
    EXPECT_GT(took, 4.5);
    EXPECT_LT(took, 6.5);
    EXPECT_EQ(out->lines_starting("Library fetch error: ").substr(0, 21), "Library fetch error: ");
    EXPECT_EQ(w.user_library(), nlohmann::json::array());
    EXPECT_TRUE(pump_until([&] { return under_way(kLibraryRoute) == 0; }, 500ms));
}

}  // namespace
}  // namespace velmora::testing
