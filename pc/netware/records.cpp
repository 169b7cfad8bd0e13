// The NetWare shell's log logical record (D0h): DS:DX at the record name, a length byte and up to
// 99 characters; AL the lock flag (0 log only). The shell keeps the names this workstation has
// logged, for the length of the program, and records each in the event record as
// "netware log-record NAME". AL comes back 00h when the name is logged, FFh when the request
// cannot be served (a bad name, or a lock this shell does not give), 96h when its table is full.
// Without a shell DOS answers as it answers any unknown function: AL = 0.
#include <algorithm>
#include <string>
#include <vector>

#include "pc/dos/services.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t NAME_LOGGED = 0x00;
constexpr uint8_t NOT_SERVED = 0xFF;
constexpr uint8_t TABLE_FULL = 0x96;
constexpr size_t LONGEST_NAME = 99;
constexpr size_t TABLE_SIZE = 100;

std::vector<std::string>& logged_names() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void netware_log_record(Regs& r) {
    Machine& m = machine();
    if (!m.kernel->netware_shell) return r.set_al(0);
    uint8_t flag = r.al();
    size_t length = m.mem.read8(r.ds, r.dx);
    if (flag != 0 || length == 0 || length > LONGEST_NAME) return r.set_al(NOT_SERVED);
    std::string name(length, '\0');
    m.mem.read(r.ds, uint16_t(r.dx + 1), name.data(), length);

    std::vector<std::string>& names = logged_names();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        if (names.size() >= TABLE_SIZE) return r.set_al(TABLE_FULL);
        names.push_back(name);
    }
    m.event("netware log-record " + name);
    r.set_al(NAME_LOGGED);
}

}  // namespace pc
