/*
 * Converts between calendar fields and DOS's packed words with shifts and masks; host time stamps
 * pass through the C library's local time in both directions.
 */
#include "pc/dos_time.h"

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

void dos_time_of(int64_t host_seconds, uint16_t& time, uint16_t& date) {
    time_t t = time_t(host_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    pack_dos_time(tm, time, date);
}

int64_t host_time_of(uint16_t time, uint16_t date) {
    std::tm tm = unpack_dos_time(time, date);
    return int64_t(mktime(&tm));
}

}  // namespace pc
