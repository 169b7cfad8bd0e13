// DOS's packed date and time words, as directory entries, int 21h and FAT keep them:
//   time = hour << 11 | minute << 5 | seconds / 2
//   date = (year - 1980) << 9 | month << 5 | day
// DOS's dates run from 1980 to 2107: an earlier moment packs as the first one of 1980, a later
// one as the last one of 2107.
#pragma once
#include <cstdint>
#include <ctime>

namespace pc {

// The words of a calendar time (std::tm fields: years since 1900, months from 0).
void pack_dos_time(const std::tm& calendar, uint16_t& time, uint16_t& date);
// The calendar time the words stand for; whether it is summer time is left open (tm_isdst -1).
std::tm unpack_dos_time(uint16_t time, uint16_t date);

// The words of a host time stamp, in the host's local time, and back.
void dos_time_of(int64_t host_seconds, uint16_t& time, uint16_t& date);
int64_t host_time_of(uint16_t time, uint16_t date);

}  // namespace pc
