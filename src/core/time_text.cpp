/*
 * Prints points in time as fixed-width text. Both formats take their fields from one split into
 * calendar date and time of day, done with std::chrono in UTC. A local time arises only by adding
 * the caller's offset before the split; no time zone is looked up.
 */
#include "core/time_text.hpp"

#include <cstdio>

namespace velmora::core {
namespace {

struct Parts {
    int year;
    unsigned month, day;
    long long hours, minutes, seconds, millis;
};

Parts parts_of(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day stays non-negative before 1970 too: 1 ms
    // before the epoch gives 1969-12-31 23:59:59.999.
    const auto millis = floor<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    hh_mm_ss<milliseconds> clock{millis - day};
    return {int(date.year()), unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
            clock.minutes().count(), clock.seconds().count(), clock.subseconds().count()};
}

}  // namespace

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
    const Parts p = parts_of(time);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", p.year, p.month, p.day, p.hours,
                  p.minutes, p.seconds, p.millis);
    return text;
}

std::string compact_stamp(std::chrono::system_clock::time_point time, std::chrono::minutes offset) {
    const Parts p = parts_of(time + offset);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02lld%02lld%02lld", p.year, p.month, p.day, p.hours, p.minutes,
                  p.seconds);
    return text;
}

}  // namespace velmora::core
