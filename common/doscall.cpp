/*
 * Wraps each DOS request in a swap of the int 24h vector and leaves the cause of a failure in one
 * shared record. Every dos_call resets that record, so a caller must read or raise the failure
 * before making another call. run_error_of then maps it to an error number.
 */
#include "common/doscall.h"

#include "common/runerror.h"
#include "pc/memory.h"
#include "pc/program.h"

namespace orvan {

namespace {

DosFailure failure;

// The run time's int 24h handler: remember the device code, fail the call.
void capture(pc::Regs& r) {
    // DOS passes the device code in the low byte of DI; the high byte is not part of it.
    failure.device_error = r.di & 0xFF;
    r.set_al(3);
}

}  // namespace

bool dos_call(pc::Regs& r) {
    pc::Regs get;
    get.ax = 0x3524;
    pc::intr(0x21, get);
    pc::FarPtr handler = pc::host_address(capture);
    pc::Regs set;
    set.ax = 0x2524;
    set.ds = handler.seg;
    set.dx = handler.off;
    pc::intr(0x21, set);

    // Cleared so that a device error from an earlier call is not blamed on this one.
    failure = {};
    pc::intr(0x21, r);
    bool ok = !r.carry();
    if (!ok) failure.dos_error = uint8_t(r.ax);

    // Separate registers for the vector calls leave DOS's results in r untouched for the caller.
    pc::Regs back;
    back.ax = 0x2524;
    back.ds = get.es;
    back.dx = get.bx;
    pc::intr(0x21, back);
    return ok;
}

const DosFailure& last_dos_failure() { return failure; }

int16_t run_error_of(const DosFailure& f) {
    // A device code decides before the DOS code: device 2 gives DISK_NOT_READY whatever dos_error
    // holds. Only -1 goes on to the second switch.
    switch (f.device_error) {
    case -1: break;
    case 0: return err::PERMISSION_DENIED;  // write-protected
    case 1:
    case 2: return err::DISK_NOT_READY;
    case 4:
    case 6:
    case 7:
    case 8: return err::DISK_MEDIA;         // CRC, seek, unknown media, sector not found
    case 9: return err::OUT_OF_PAPER;
    default: return err::DEVICE_IO;
    }
    switch (f.dos_error) {
    case 2:
    case 18: return err::FILE_NOT_FOUND;
    case 3:
    case 15: return err::PATH_NOT_FOUND;    // a missing directory or drive
    case 4: return err::TOO_MANY_FILES;
    case 6: return err::BAD_FILE_NUMBER;
    case 8: return err::OUT_OF_MEMORY;
    case 11: return err::FILE_NOT_FOUND;    // no program in that file
    case 17: return err::RENAME_ACROSS_DISKS;
    case 19:
    case 32:
    case 33: return err::PERMISSION_DENIED; // write-protected, shared or locked
    case 21: return err::DISK_NOT_READY;
    case 23:
    case 25:
    case 26:
    case 27: return err::DISK_MEDIA;
    case 29:
    case 30:
    case 31:
    case 83: return err::DEVICE_IO;
    case 80: return err::FILE_EXISTS;
    default: return err::PATH_FILE_ACCESS;
    }
}

void dos_or_raise(pc::Regs& r) {
    if (!dos_call(r)) raise_dos_failure();
}

void raise_dos_failure() { raise_error(run_error_of(failure)); }

void put_name(uint16_t offset, const std::string& name) {
    // 255 characters and the terminating zero just fill a 256-byte name area.
    pc::memory().write_asciiz(pc::DATA_SEGMENT, offset, name.substr(0, 255));
}

}  // namespace orvan
