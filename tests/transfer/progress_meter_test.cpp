// The progress meter on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <vector>

#include "transfer/progress_meter.hpp"

namespace velmora::testing {
namespace {

using transfer::ProgressMeter;
using namespace std::chrono_literals;

// One clock for the whole test binary; each test sets it before use.
ProgressMeter::Clock::time_point fake_now{};
ProgressMeter::Clock::time_point read_fake_clock() { return fake_now; }

struct Report {
    std::uint64_t done;
    std::uint64_t total;
    double speed;
    std::int64_t eta;
};

class Meter : public ::testing::Test {
protected:
    void SetUp() override { fake_now = ProgressMeter::Clock::time_point{} + 1h; }
    ProgressMeter make() {
        return ProgressMeter(
            [this](std::uint64_t d, std::uint64_t t, double s, std::int64_t e) { reports.push_back({d, t, s, e}); },
            ProgressMeter::DEFAULT_INTERVAL, &read_fake_clock);
    }
    std::vector<Report> reports;
};

TEST_F(Meter, ReportsOnlyWhenStrictlyMoreThanTheIntervalHasPassed) {
    // Each row: time since the last report, and whether this advance reports.
    struct Step {
        std::chrono::nanoseconds after_last_report;
        bool reports;
    };
    const Step steps[] = {
        {79ms, false}, {80ms, false}, {80ms + 1ns, true}, {1ms, false}, {81ms, true}, {10s, true},
    };
    ProgressMeter meter = make();
    meter.start(1000);
    meter.advance(1);  // the first advance always reports
    ASSERT_EQ(reports.size(), 1u);
    auto last_report = fake_now;
    std::uint64_t done = 1;
    for (const Step& step : steps) {
        fake_now = last_report + step.after_last_report;
        const std::size_t before = reports.size();
        meter.advance(++done);
        EXPECT_EQ(reports.size() - before, step.reports ? 1u : 0u)
            << "at " << step.after_last_report.count() << " ns after the last report";
        if (step.reports) last_report = fake_now;
        EXPECT_EQ(meter.done(), done);  // counted whether or not it reported
    }
}

// A fast stream ends within the interval of its last report: the end is
// reported all the same, once, so the observer's figures are the final ones.
TEST_F(Meter, TheEndIsReportedWhateverTheInterval) {
    ProgressMeter meter = make();
    meter.start(1536);
    meter.advance(16);
    fake_now += 1ms;
    meter.advance(1536);  // within the interval: not reported
    ASSERT_EQ(reports.size(), 1u);
    meter.finish();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().done, 1536u);
    EXPECT_EQ(reports.back().total, 1536u);
    EXPECT_EQ(reports.back().eta, 0);
    meter.finish();  // already told
    EXPECT_EQ(reports.size(), 2u);

    // A stream whose last advance was reported is not reported twice.
    reports.clear();
    meter.start(0);
    meter.advance(10);
    meter.finish();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Meter, SpeedAndTimeLeftFollowTheMetersOwnClock) {
    ProgressMeter meter = make();
    meter.start(10'000);
    fake_now += 2s;
    meter.advance(4'000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].speed, 2'000.0);
    EXPECT_EQ(reports[0].eta, 3);
    EXPECT_EQ(reports[0].total, 10'000u);

    // No announced length: nothing left to estimate.
    reports.clear();
    meter.start(0);
    fake_now += 500ms;
    meter.advance(1'000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].speed, 2'000.0);
    EXPECT_EQ(reports[0].eta, 0);

    // A resumed transfer: the bytes held before count as done, not as speed.
    reports.clear();
    meter.start(10'000, 6'000);
    EXPECT_EQ(meter.done(), 6'000u);
    fake_now += 2s;
    meter.advance(8'000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].done, 8'000u);
    EXPECT_DOUBLE_EQ(reports[0].speed, 1'000.0);
    EXPECT_EQ(reports[0].eta, 2);
}

TEST_F(Meter, AStartAtTheSameInstantDoesNotDivideByZero) {
    ProgressMeter meter = make();
    meter.start(2'000);
    meter.advance(1'000);  // no time has passed: a millisecond is assumed
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_DOUBLE_EQ(reports[0].speed, 1'000'000.0);
    EXPECT_EQ(reports[0].eta, 0);
}

TEST_F(Meter, TimeLeftGoesNegativePastTheAnnouncementAndStaysInRange) {
    struct Case {
        std::uint64_t total;
        std::uint64_t done;
        std::chrono::seconds elapsed;
        std::int64_t eta;
    };
    const Case cases[] = {
        {1'000, 2'000, 2s, -1},                                   // a second's worth past the announcement
        {UINT64_MAX, 1, 10s, static_cast<std::int64_t>(9.0e18)},  // far beyond 2^63 seconds: held
    };
    for (const Case& c : cases) {
        reports.clear();
        ProgressMeter meter = make();
        meter.start(c.total);
        fake_now += c.elapsed;
        meter.advance(c.done);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].eta, c.eta) << c.total;
    }
}

}  // namespace
}  // namespace velmora::testing
