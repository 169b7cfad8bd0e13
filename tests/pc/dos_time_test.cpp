// DOS's date and time words against host time stamps in the host's local time, across the
// changes of summer time of zones east and west of Greenwich.
#include "pc/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

uint16_t words_time(int h, int m, int s = 0) { return uint16_t(h << 11 | m << 5 | s / 2); }
uint16_t words_date(int y, int mo, int d) { return uint16_t((y - 1980) << 9 | mo << 5 | d); }

// The moment of a universal calendar time.
int64_t utc(int y, int mo, int d, int h, int m, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = m, tm.tm_sec = s;
    return int64_t(timegm(&tm));
}

// The host's zone set to `zone` for the test's life.
class InZone {
public:
    explicit InZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

struct Case {
    const char* zone;
    int y, mo, d, h, m;
    int64_t expected;                // the moment
    int64_t or_else = 0;             // the other moment of a wall time the change repeats
    int shown_h = -1, shown_m = -1;  // the words the moment gives back, when not the same
};

TEST(DosTime, LocalWordsBecomeTheMomentAcrossChangesOfSummerTime) {
    const Case cases[] = {
        // Berlin, 1990: summer time from 25 March 02:00 (to 03:00) to 30 September 03:00 (to 02:00)
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 3, 25, 1, 30, utc(1990, 3, 25, 0, 30)},
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 3, 25, 2, 30, utc(1990, 3, 25, 1, 30), 0, 3, 30},  // skipped
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 3, 25, 3, 30, utc(1990, 3, 25, 1, 30)},
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 7, 1, 12, 0, utc(1990, 7, 1, 10, 0)},
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 9, 30, 2, 30, utc(1990, 9, 30, 0, 30), utc(1990, 9, 30, 1, 30)},
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 9, 30, 3, 30, utc(1990, 9, 30, 2, 30)},
        {"CET-1CEST,M3.5.0,M9.5.0/3", 1990, 12, 31, 23, 58, utc(1990, 12, 31, 22, 58)},
        // New York, 1990: summer time from 1 April 02:00 (to 03:00) to 28 October 02:00 (to 01:00)
        {"EST5EDT,M4.1.0,M10.5.0", 1990, 4, 1, 1, 30, utc(1990, 4, 1, 6, 30)},
        {"EST5EDT,M4.1.0,M10.5.0", 1990, 4, 1, 2, 30, utc(1990, 4, 1, 7, 30), 0, 3, 30},  // skipped
        {"EST5EDT,M4.1.0,M10.5.0", 1990, 4, 1, 3, 30, utc(1990, 4, 1, 7, 30)},
        {"EST5EDT,M4.1.0,M10.5.0", 1990, 10, 28, 1, 30, utc(1990, 10, 28, 5, 30), utc(1990, 10, 28, 6, 30)},
        {"EST5EDT,M4.1.0,M10.5.0", 1990, 10, 28, 2, 30, utc(1990, 10, 28, 7, 30)},
        {"UTC0", 2000, 2, 29, 23, 59, utc(2000, 2, 29, 23, 59)},
    };
    for (const Case& c : cases) {
        InZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" +
                     std::to_string(c.d) + " " + std::to_string(c.h) + ":" + std::to_string(c.m));
        int64_t at = pc::host_time_of(words_time(c.h, c.m), words_date(c.y, c.mo, c.d));
        if (c.or_else) EXPECT_TRUE(at == c.expected || at == c.or_else) << at;
        else EXPECT_EQ(at, c.expected);
        uint16_t time = 0, date = 0;
        pc::dos_time_of(at, time, date);
        EXPECT_EQ(time, c.shown_h < 0 ? words_time(c.h, c.m) : words_time(c.shown_h, c.shown_m));
        EXPECT_EQ(date, words_date(c.y, c.mo, c.d));
    }
}

// Words beyond their ranges (a month 0, the 31st of April, hour 25) carry over as the calendar
// does, the way the host's own conversion takes them.
TEST(DosTime, WordsBeyondTheirRangesCarryOverAsTheHostTakesThem) {
    InZone zone("CET-1CEST,M3.5.0,M9.5.0/3");
    const std::pair<uint16_t, uint16_t> words[] = {
        {words_time(8, 0), uint16_t(10 << 9 | 0 << 5 | 15)},  // month 0: December of 1989
        {words_time(8, 0), words_date(1990, 4, 31)},          // 1 May
        {words_time(8, 0), uint16_t(10 << 9 | 13 << 5 | 1)},  // month 13: January of 1991
        {uint16_t(25 << 11), words_date(1990, 6, 30)},        // hour 25: 1 July 01:00
        {uint16_t(12 << 11 | 63 << 5 | 31), words_date(1990, 6, 30)},  // 12:63:62
        {words_time(0, 0), uint16_t(10 << 9 | 2 << 5 | 0)},   // day 0: 31 January
    };
    for (auto [time, date] : words) {
        std::tm tm = pc::unpack_dos_time(time, date);
        EXPECT_EQ(pc::host_time_of(time, date), int64_t(mktime(&tm))) << time << " " << date;
    }
}

}  // namespace
