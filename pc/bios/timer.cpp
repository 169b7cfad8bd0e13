// The PC's clock and the time-of-day BIOS (int 1Ah).
//
// The clock is the time the machine booted with (machine.toml's fixed start, or the host's local
// time) plus the host's monotonic time since the boot, so it runs at the host's pace and is the
// same for every process of the machine. The timer ticks 1573040 times a day (18.2 a second), as
// the PC's timer chip does.
#include <ctime>

#include "pc/bios/bios.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr int64_t TICKS_PER_DAY = 0x1800B0;
constexpr int64_t MS_PER_DAY = 86400000;

// The PC's clock in milliseconds since 1970.
int64_t now_ms() {
    Kernel* k = machine().kernel;
    return k->clock_start * 1000 + (host_monotonic_ns() - k->host_start_ns) / 1000000;
}

int64_t ms_of_day() {
    int64_t ms = now_ms() % MS_PER_DAY;
    return ms < 0 ? ms + MS_PER_DAY : ms;
}

uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }
int from_bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
bool valid_bcd(uint8_t b) { return (b >> 4) < 10 && (b & 0x0F) < 10; }

}  // namespace

int64_t host_monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t clock_now() {
    int64_t ms = now_ms();
    return ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
}

std::tm clock_calendar() {
    time_t t = time_t(clock_now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

void set_clock_calendar(std::tm tm) { machine().kernel->clock_start += int64_t(timegm(&tm)) - clock_now(); }

TimeOfDay time_of_day() {
    // The clock the tick count is made from, to its hundredths: a time set to the second reads
    // as that second, not as the tick before it.
    ticks_since_midnight();
    int64_t ms = ms_of_day();
    int64_t seconds = ms / 1000;
    return {uint8_t(seconds / 3600), uint8_t(seconds / 60 % 60), uint8_t(seconds % 60), uint8_t(ms / 10 % 100)};
}

void set_time_of_day(const TimeOfDay& t) {
    int64_t wanted = ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
    // The clock counts from the host's monotonic time of its start: moving that start moves the
    // clock by milliseconds, the hundredths given included.
    machine().kernel->host_start_ns -= (wanted - ms_of_day()) * 1000000;
}

bool valid_dos_date(int year, int month, int day) {
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
    return month != 2 || day != 29 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
}

// Also keeps the tick count of the data area current. When it went backwards since it was last
// read, midnight has passed, and the data area's midnight flag is set for int 1Ah 00h to report.
uint32_t ticks_since_midnight() {
    Memory& mem = machine().mem;
    uint32_t ticks = uint32_t(ms_of_day() * TICKS_PER_DAY / MS_PER_DAY);
    if (ticks < mem.read32(bda::TIMER_TICKS)) mem.write8(bda::TIMER_MIDNIGHT, 1);
    mem.write32(bda::TIMER_TICKS, ticks);
    return ticks;
}

void int1a(Regs& r) {
    Memory& mem = machine().mem;
    r.set_carry(false);
    switch (r.ah()) {
    case 0x00: {
        uint32_t ticks = ticks_since_midnight();
        r.cx = uint16_t(ticks >> 16);
        r.dx = uint16_t(ticks);
        r.set_al(mem.read8(bda::TIMER_MIDNIGHT));
        mem.write8(bda::TIMER_MIDNIGHT, 0);
        break;
    }
    case 0x01: {
        int64_t ticks = (int64_t(r.cx) << 16 | r.dx) % TICKS_PER_DAY;
        int64_t wanted_ms = ticks * MS_PER_DAY / TICKS_PER_DAY;
        machine().kernel->clock_start += (wanted_ms - ms_of_day()) / 1000;
        mem.write32(bda::TIMER_TICKS, uint32_t(ticks));
        mem.write8(bda::TIMER_MIDNIGHT, 0);
        break;
    }
    case 0x02: {
        std::tm tm = clock_calendar();
        r.set_ch(bcd(tm.tm_hour));
        r.set_cl(bcd(tm.tm_min));
        r.set_dh(bcd(tm.tm_sec));
        r.set_dl(0);  // no daylight saving
        break;
    }
    case 0x03: {
        if (!valid_bcd(r.ch()) || !valid_bcd(r.cl()) || !valid_bcd(r.dh()) || from_bcd(r.ch()) > 23 ||
            from_bcd(r.cl()) > 59 || from_bcd(r.dh()) > 59)
            return r.set_carry(true);
        std::tm tm = clock_calendar();
        tm.tm_hour = from_bcd(r.ch());
        tm.tm_min = from_bcd(r.cl());
        tm.tm_sec = from_bcd(r.dh());
        set_clock_calendar(tm);
        break;
    }
    case 0x04: {
        std::tm tm = clock_calendar();
        int year = tm.tm_year + 1900;
        r.set_ch(bcd(year / 100));
        r.set_cl(bcd(year % 100));
        r.set_dh(bcd(tm.tm_mon + 1));
        r.set_dl(bcd(tm.tm_mday));
        break;
    }
    case 0x05: {
        if (!valid_bcd(r.ch()) || !valid_bcd(r.cl()) || !valid_bcd(r.dh()) || !valid_bcd(r.dl()) ||
            from_bcd(r.dh()) < 1 || from_bcd(r.dh()) > 12 || from_bcd(r.dl()) < 1 || from_bcd(r.dl()) > 31)
            return r.set_carry(true);
        std::tm tm = clock_calendar();
        tm.tm_year = from_bcd(r.ch()) * 100 + from_bcd(r.cl()) - 1900;
        tm.tm_mon = from_bcd(r.dh()) - 1;
        tm.tm_mday = from_bcd(r.dl());
        set_clock_calendar(tm);
        break;
    }
    default: r.set_carry(true); break;
    }
}

}  // namespace pc
