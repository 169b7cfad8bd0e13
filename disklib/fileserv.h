// The DOS file services with critical-error capture: the one way the kit's disk and file work
// reaches DOS. A service that touches a device installs, for the length of its own DOS calls, a
// critical-error handler (int 24h) of its own that records the device error and tells DOS not to
// retry, and it puts the vector it found back on every path; it then gives one result code that
// tells success, a device error and a refusal by DOS apart. No service shows a message or lets
// DOS prompt: the caller decides.
//
// Beside them, the services without capture: the NetWare presence test and record logging, and
// DOS's buffered keyboard input.
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"
#include "pc/regs.h"

namespace orvan {

// The kit's areas of the program's data segment (offsets in pc::DATA_SEGMENT), where it keeps
// what it hands DOS: names, the exec block, search records, the line buffer, transfers, the
// work array. From FREE_AREA on the data segment belongs to the programs' own modules.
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

// A name for DOS into the data segment at offset, zero-terminated (cut at 255 characters, which
// DOS refuses as a path it cannot take).
void put_name(uint16_t offset, const std::string& name);

// Result codes (the shared RC and IORC): 0 success; 1 to 12 and 15 the device error code the
// handler recorded; RC_WRITE_PROTECTED for device code 0, where the service counts it; RC_DOS + n
// when DOS refused the call with its error code n (258 file not found, 259 path not found, ...).
constexpr int16_t RC_WRITE_PROTECTED = 255;
constexpr int16_t RC_DOS = 256;

// How a service's handler takes a device error.
enum class CaptureRule : uint8_t {
    fail,                  // records the device code, write protection as 255; the call fails
    ignore,                // records it alike; DOS goes on as if the transfer had succeeded
    fail_unless_protected, // the call fails; write protection counts as no capture, so DOS's
                           // refusal code stands
};

// The critical-error capture of one service: from its construction to its end the service's
// handler is the int 24h vector, set through DOS (35h, 25h) unless it is in force already; the
// vector found is put back when the capture ends, on every path. The handler only stores the
// device code in the capture cell and answers DOS: it never calls DOS itself.
class CriticalCapture {
public:
    explicit CriticalCapture(CaptureRule rule = CaptureRule::fail);
    ~CriticalCapture();
    CriticalCapture(const CriticalCapture&) = delete;
    CriticalCapture& operator=(const CriticalCapture&) = delete;

    // One DOS call of the service (int 21h unless another interrupt is named). The capture cell
    // is cleared just before it; the result is the code the handler recorded, else RC_DOS + AL
    // when DOS set the carry flag, else 0. A service with several calls stops at the first one
    // that does not give 0.
    int16_t call(pc::Regs& r, uint8_t interrupt = 0x21);

private:
    pc::FarPtr saved_;
    bool installed_ = false;
};

// NET.DETECT: asks NetWare to set extended lock mode, then for the lock mode: 1 when a NetWare
// shell answers, 0 on plain DOS (which answers a function it does not know with AL = 0).
void NET_DETECT(int16_t& result);

// KEY.LINE: DOS buffered keyboard input (0Ah) on buffer: its first byte holds the most characters
// to take including the carriage return (set by the caller), the second receives the count typed,
// the characters follow. The buffer keeps its length (at least 2 + the first byte).
void KEY_LINE(std::string& buffer);

// NET.LOGREC: logs a record name (as NET.RECNAME builds it) with the NetWare shell (D0h, log
// only, no lock); result 0 when logged, otherwise the shell's status.
void NET_LOGREC(std::string& record_name, int16_t& result);

}  // namespace orvan
