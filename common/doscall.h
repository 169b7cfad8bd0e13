// How the run time calls DOS: int 21h with its own critical-error handler in force for the length
// of the call, so that a device error fails the call and becomes a numbered run-time error instead
// of bringing up DOS's "Abort, Retry, Fail?" prompt; and where its buffers for DOS live.
#pragma once
#include <cstdint>
#include <string>

#include "pc/regs.h"

namespace orvan {

// The library's part of the program's data segment (pc::DATA_SEGMENT); from FREE_AREA on the
// data segment belongs to the program's other modules.
namespace dataseg {
constexpr uint16_t NAME1 = 0x0000;        // a zero-terminated DOS name (256 bytes)
constexpr uint16_t NAME2 = 0x0100;        // a second name, for renames (256 bytes)
constexpr uint16_t EXEC_BLOCK = 0x0200;   // the exec parameter block (14 bytes)
constexpr uint16_t EXEC_TAIL = 0x0220;    // the exec command tail (128 bytes)
constexpr uint16_t FIND_DTA = 0x0300;     // the transfer area of directory searches (43 bytes)
constexpr uint16_t LINE_BUFFER = 0x0400;  // buffered keyboard input (258 bytes)
constexpr uint16_t NET_NAME = 0x0600;     // a NetWare record name (256 bytes)
constexpr uint16_t TRANSFER = 0x1000;     // file transfers
constexpr uint16_t TRANSFER_SIZE = 0x3000;
constexpr uint16_t WORK_ARRAY = 0x4000;   // the work array: 12001 words (24002 bytes)
constexpr uint16_t FREE_AREA = 0xA000;
}  // namespace dataseg

// Why the last DOS call failed: the DOS error code, and the device error code the critical-error
// handler was given (-1 when there was none).
struct DosFailure {
    uint8_t dos_error = 0;
    int device_error = -1;
};

// Raises int 21h with r; true when DOS did not set the carry flag. On failure,
// last_dos_failure() tells why.
bool dos_call(pc::Regs& r);
const DosFailure& last_dos_failure();

// The run-time error number of a failure.
int16_t run_error_of(const DosFailure& f);
// dos_call, raising the run-time error of a failure.
void dos_or_raise(pc::Regs& r);
[[noreturn]] void raise_dos_failure();

// A name into the data segment at offset, zero-terminated (cut at 255 characters).
void put_name(uint16_t offset, const std::string& name);

}  // namespace orvan
