// Interrupt vectors (25h, 35h), the DOS version (30h), date and time (2Ah-2Dh), Ctrl-Break (33h).
#include <ctime>

#include "pc/bios/bios.h"
#include "pc/dos/services.h"
#include "pc/machine.h"

namespace pc {

void dos_system(Regs& r) {
    Machine& m = machine();
    switch (r.ah()) {
    case 0x25: m.mem.set_vector(r.al(), {r.ds, r.dx}); break;
    case 0x35: {
        FarPtr v = m.mem.vector(r.al());
        r.es = v.seg;
        r.bx = v.off;
        break;
    }
    case 0x30:
        r.ax = 0x1E03;  // 3.30
        r.bx = 0;
        r.cx = 0;
        break;
    case 0x2A: {
        std::tm tm = clock_calendar();
        r.cx = uint16_t(tm.tm_year + 1900);
        r.set_dh(uint8_t(tm.tm_mon + 1));
        r.set_dl(uint8_t(tm.tm_mday));
        r.set_al(uint8_t(tm.tm_wday));
        break;
    }
    case 0x2B: {
        // a day the month does not have is refused, not carried into the next month
        if (!valid_dos_date(r.cx, r.dh(), r.dl())) {
            r.set_al(0xFF);
            break;
        }
        std::tm tm = clock_calendar();
        tm.tm_year = r.cx - 1900;
        tm.tm_mon = r.dh() - 1;
        tm.tm_mday = r.dl();
        set_clock_calendar(tm);
        r.set_al(0);
        break;
    }
    case 0x2C: {
        // DOS reads the time from the timer's tick count, which gives its hundredths
        TimeOfDay t = time_of_day();
        r.set_ch(t.hour);
        r.set_cl(t.minute);
        r.set_dh(t.second);
        r.set_dl(t.hundredths);
        break;
    }
    case 0x2D: {
        if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
            r.set_al(0xFF);
            break;
        }
        set_time_of_day({r.ch(), r.cl(), r.dh(), r.dl()});
        r.set_al(0);
        break;
    }
    case 0x33:
        if (r.al() == 0) r.set_dl(m.kernel->break_flag);
        else if (r.al() == 1) m.kernel->break_flag = r.dl() & 1;
        break;
    default: r.set_al(0); break;
    }
}

}  // namespace pc
