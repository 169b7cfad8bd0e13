// The NetWare shell's functions B4h-F3h that the kit calls (the logical records, D0h-D5h, are in
// records.cpp). With a shell loaded ([netware] shell = true) each is answered as the shell answers
// it and recorded in the event record as "netware CALL":
//
//   C6h AL=00h/01h  set the lock mode (compatibility / extended)   "lock-mode N"
//   C6h AL=02h      get the lock mode: AL = the mode                "get-lock-mode"
//   D6h             end of job                                      "end-of-job"
//   DDh DL=mode     set the error mode: AL = the mode before        "error-mode N"
//                   (the mode set by this program; each program starts with 0)
//   DFh DL=01h      end the printer capture (DL: the sub-function)  "end-capture" / "capture N"
//   E8h DL=mode     set the FCB re-open mode                        "reopen-mode N"
//
// The server's volumes, directory handles, rights and drive mappings (DAh, E2h, E9h) are in
// volumes.cpp and directories.cpp.
//
// Functions the shell answers but the kit does not use come back AL = 0 without an event. Without
// a shell every function answers AL = 0 and changes nothing, as plain DOS does.
#include <string>

#include "pc/dos/services.h"
#include "pc/machine.h"

namespace pc {

void netware_shell(Regs& r) {
    Machine& m = machine();
    Kernel* k = m.kernel;
    uint8_t answer = 0;
    if (!k->netware_shell) return r.set_al(0);
    switch (r.ah()) {
    case 0xC6:
        if (r.al() <= 1) {
            k->netware_lock_mode = r.al();
            m.event("netware lock-mode " + std::to_string(r.al()));
        } else if (r.al() == 2) {
            answer = k->netware_lock_mode;
            m.event("netware get-lock-mode");
        }
        break;
    case 0xD6: m.event("netware end-of-job"); break;
    case 0xDD:
        answer = m.netware_error_mode;
        m.netware_error_mode = r.dl();
        m.event("netware error-mode " + std::to_string(r.dl()));
        break;
    case 0xDF: m.event(r.dl() == 1 ? std::string("netware end-capture") : "netware capture " + std::to_string(r.dl())); break;
    case 0xE8: m.event("netware reopen-mode " + std::to_string(r.dl())); break;
    case 0xDA: return netware_volume_statistics(r);
    case 0xE2: return netware_directory_services(r);
    case 0xE9: return netware_directory_handle(r);
    default: break;
    }
    r.set_al(answer);
}

}  // namespace pc
