// Time stamps of the log and the support report's file name.
#include <gtest/gtest.h>

#include <chrono>

#include "core/time_text.hpp"

namespace velmora::testing {
namespace {

using namespace std::chrono;

TEST(TimeTextTest, Iso8601InUtcAndTheCompactLocalStamp) {
    const struct {
        system_clock::time_point time;
        // The amount is added to the UTC instant before the compact stamp is written, so the date
        // can move either way: 2026-12-31 23:59:59 plus 3h becomes 20270101-025959, and midnight
        // of 2024-02-29 minus 5h becomes 20240228-190000.
        minutes offset;
        const char* iso;
        const char* compact;
    } cases[] = {
        {sys_days{year{2026} / 12 / 17} + 7h + 31min + 5s + 123ms, 3h, "2026-12-17T07:31:05.123Z", "20261217-103105"},
        {sys_days{year{2026} / 12 / 31} + 23h + 59min + 59s + 999ms, 3h, "2026-12-31T23:59:59.999Z",
         "20270101-025959"},
        {sys_days{year{2024} / 2 / 29}, -5h, "2024-02-29T00:00:00.000Z", "20240228-190000"},
        {sys_days{year{1970} / 1 / 1}, 0min, "1970-01-01T00:00:00.000Z", "19700101-000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::iso8601_utc(c.time), c.iso);
        // Milliseconds are cut and not rounded: 59.999 seconds still stamps as 59.
        EXPECT_EQ(core::compact_stamp(c.time, c.offset), c.compact);
    }
}

}  // namespace
}  // namespace velmora::testing
