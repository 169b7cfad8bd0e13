// The NetWare shell's DAh, get volume statistics: DL the volume number, ES:DI a reply of 26 bytes
// (counted from 1):
//
//   1-8    zero
//   9-10   total blocks of 4096 bytes, high byte first
//   11-26  the volume's name, zero bytes after it
//
// AL = 0. A number from 0 to 20 that no volume has answers AL = 0 with an empty name and no
// blocks, which ends a program's list of volumes; a number beyond 20 answers AL = 98h (no such
// volume) and writes nothing, as does a reply that would run past the end of its segment (FFh).
// Each call goes into the event record: "netware volume 0 SYS", "netware volume 5" (no volume of
// that number), "netware volume-failed 21 152".
#include <string>

#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/netware/server.h"

namespace pc {

namespace {

constexpr size_t REPLY_SIZE = 26;
constexpr size_t BLOCKS_AT = 8;
constexpr size_t NAME_AT = 10;
constexpr size_t NAME_SIZE = 16;

}  // namespace

void netware_volume_statistics(Regs& r) {
    Machine& m = machine();
    int number = r.dl();
    uint8_t code = number >= NETWARE_VOLUMES                  ? nwerr::NO_SUCH_VOLUME
                 : uint32_t(r.di) + REPLY_SIZE > 0x10000u ? nwerr::FAILURE
                                                              : nwerr::NONE;
    if (code != nwerr::NONE) {
        m.event("netware volume-failed " + std::to_string(number) + " " + std::to_string(code));
        return r.set_al(code);
    }
    uint8_t reply[REPLY_SIZE] = {};
    std::string name;
    if (const VolumeSlot* v = netware_volume(number)) {
        name = slot_text(v->name);
        reply[BLOCKS_AT] = uint8_t(v->blocks >> 8);
        reply[BLOCKS_AT + 1] = uint8_t(v->blocks);
        name.copy(reinterpret_cast<char*>(reply + NAME_AT), NAME_SIZE - 1);
    }
    m.mem.write(r.es, r.di, reply, REPLY_SIZE);
    m.event("netware volume " + std::to_string(number) + (name.empty() ? "" : " " + name));
    r.set_al(nwerr::NONE);
}

}  // namespace pc
