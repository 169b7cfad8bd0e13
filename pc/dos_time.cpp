#include "pc/dos_time.h"

#include <algorithm>

namespace pc {

void pack_dos_time(const std::tm& calendar, uint16_t& time, uint16_t& date) {
    std::tm tm = calendar;
    if (tm.tm_year < 80) tm = std::tm{0, 0, 0, 1, 0, 80};
    // The year has seven bits, so 207 - 80 = 127 is the largest that fits.
    if (tm.tm_year > 207) tm = std::tm{58, 59, 23, 31, 11, 207};
    // Halving drops an odd second: 59 packs as 29 and unpacks as 58.
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

std::tm unpack_dos_time(uint16_t time, uint16_t date) {
    std::tm tm{};
    tm.tm_sec = (time & 31) * 2;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_hour = time >> 11;
    tm.tm_mday = date & 31;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_year = (date >> 9) + 80;
    tm.tm_isdst = -1;
    return tm;
}

namespace {

// The seconds of a calendar time counted as if it were universal time, fields beyond their range
// carried over as mktime carries them (DOS's words may hold a month 0 or a day 31 of April).
int64_t wall_seconds(const std::tm& tm) {
    int64_t months = int64_t(tm.tm_year) * 12 + tm.tm_mon;
    int64_t y = 1900 + (months >= 0 ? months / 12 : (months - 11) / 12);
    int64_t m = months - (y - 1900) * 12 + 1;  // 1..12
    // days from 1970-01-01 to the first of the month, in the proleptic Gregorian calendar
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468 + tm.tm_mday - 1;
    return days * 86400 + int64_t(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// How far local time is ahead of universal time at a moment.
int64_t utc_offset(int64_t host_seconds) {
    time_t t = time_t(host_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

}  // namespace

void dos_time_of(int64_t host_seconds, uint16_t& time, uint16_t& date) {
    time_t t = time_t(host_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    pack_dos_time(tm, time, date);
}

// The moment whose local time the words give, found from the offsets in force rather than by
// mktime, which looks at the host's zone file on each call. The offset at the wall time taken as
// universal time, and then the offset at the moment that gives, settle it across a change of
// summer time; a wall time the change skips counts with the offset before the change, and one
// it repeats is either of its two moments.
int64_t host_time_of(uint16_t time, uint16_t date) {
    int64_t wall = wall_seconds(unpack_dos_time(time, date));
    int64_t guess = wall - utc_offset(wall);
    int64_t at = wall - utc_offset(guess);
    if (at == guess || at + utc_offset(at) == wall) return at;
    return wall - utc_offset(std::min(guess, at));
}

}  // namespace pc
