// The DOS file services with critical-error capture: the one way the kit's disk and file work
// reaches DOS. A service that touches a device installs, for the length of its own DOS calls, a
// critical-error handler (int 24h) of its own that records the device error and tells DOS not to
// retry, and it puts the vector it found back on every path; it then gives one result code that
// tells success, a device error and a refusal by DOS apart. No service shows a message or lets
// DOS prompt: the caller decides.
//
// Beside them, the services without capture: the NetWare presence test and record logging, the
// write-verify flag and DOS's buffered keyboard input.
//
// Every argument is the caller's variable: a service reads its inputs from them and writes its
// results back. A name handed to DOS ends with a zero byte (every caller appends one); DOS reads
// the name up to that byte. A name without one is taken whole: the service ends its copy for DOS
// after the name's last character, and never changes the caller's text.
#pragma once
#include <cstdint>
#include <string>

#include "pc/memory.h"
#include "pc/regs.h"

namespace orvan {

// The kit's areas of the program's data segment (offsets in pc::DATA_SEGMENT), where it keeps
// what it hands DOS: names, the exec block, search records, the line buffer, NetWare requests and
// replies, transfers, the work array. From FREE_AREA on the data segment belongs to the programs'
// own modules.
namespace dataseg {
constexpr uint16_t NAME1 = 0x0000;        // a zero-terminated DOS name (256 bytes)
constexpr uint16_t NAME2 = 0x0100;        // a second name, for renames (256 bytes)
constexpr uint16_t EXEC_BLOCK = 0x0200;   // the exec parameter block (14 bytes)
constexpr uint16_t EXEC_TAIL = 0x0220;    // the exec command tail (128 bytes)
constexpr uint16_t FIND_DTA = 0x0300;     // the transfer area of the run time's searches (43 bytes)
constexpr uint16_t EXISTS_DTA = 0x0340;   // PATH.EXISTS's own transfer area (43 bytes)
constexpr uint16_t FILE_FIND_DTA = 0x0370;  // FILE.FIND's own transfer area (43 bytes)
constexpr uint16_t LINE_BUFFER = 0x0400;  // buffered keyboard input (258 bytes)
constexpr uint16_t NET_NAME = 0x0600;     // a NetWare record name (256 bytes)
constexpr uint16_t NET_REQUEST = 0x0700;  // a NetWare request buffer (256 bytes)
constexpr uint16_t NET_REPLY = 0x0800;    // a NetWare reply buffer (1024 bytes: room for any
                                          // length a reply's length word may claim)
constexpr uint16_t NET_REPLY_SIZE = 0x0400;
constexpr uint16_t TRANSFER = 0x1000;     // file transfers: the buffer the callers of FILE.IO hand
constexpr uint16_t TRANSFER_SIZE = 0x8000;  // it (32K), and the run time's statements within one call
constexpr uint16_t WORK_ARRAY = 0x9000;   // the work array: 12001 words (24002 bytes)
constexpr uint16_t FREE_AREA = 0xEE00;
}  // namespace dataseg

// A name for DOS into the data segment at offset, zero-terminated (cut at 255 characters, which
// DOS refuses as a path it cannot take).
void put_name(uint16_t offset, const std::string& name);
// The registers of a DOS call on a name: AX = ax, DS:DX at the name, put into the name area.
pc::Regs on_name(uint16_t ax, const std::string& name);

// Result codes (the shared RC and IORC): 0 success; 1 to 12 and 15 the device error code the
// handler recorded; RC_WRITE_PROTECTED for device code 0, where the service counts it; RC_DOS + n
// when DOS refused the call with its error code n (258 file not found, 259 path not found, ...);
// RC_IO_REFUSED when DOS refused a transfer of FILE.IO with code 0. The argument checks give 1
// (FILE.OPEN, FILE.FIND) and 3 (FILE.IO), the values of device codes 1 and 3.
constexpr int16_t RC_WRITE_PROTECTED = 255;
constexpr int16_t RC_DOS = 256;
constexpr int16_t RC_IO_REFUSED = 511;

// The critical-error handlers of the services. Each writes one of the two capture cells, counts
// write protection (device code 0) as 255 or as no capture, and answers DOS with fail or ignore:
enum class Handler : uint8_t {
    delete_exists,  // FILE.DELETE and PATH.EXISTS: the first cell; protection no capture; fail
    open,           // FILE.OPEN (and the run time's file statements): the second cell; 255; fail
    int_call,       // INT.CALL: the second cell; 255; fail
    find,           // FILE.FIND: the second cell; protection no capture; fail
    io,             // FILE.IO: the second cell; 255; ignore (DOS goes on as if it had succeeded)
};

// The critical-error capture of one service: from its construction to its end the service's
// handler is the int 24h vector, set through DOS (35h, 25h); the vector found is put back when the
// capture ends, on every path. The handler of FILE.DELETE and PATH.EXISTS is installed only when
// it is not in force already, and then left in force. A handler only stores the device code in
// its capture cell and answers DOS: it never calls DOS itself.
class CriticalCapture {
public:
    explicit CriticalCapture(Handler handler = Handler::open);
    ~CriticalCapture();
    CriticalCapture(const CriticalCapture&) = delete;
    CriticalCapture& operator=(const CriticalCapture&) = delete;

    // One DOS call of the service (int 21h unless another interrupt is named). The service's
    // capture cell is cleared just before it; the result is the code the handler recorded, else
    // RC_DOS + AL when DOS set the carry flag (RC_IO_REFUSED for FILE.IO's AL = 0), else 0. A
    // service with several calls stops at the first one that does not give 0.
    int16_t call(pc::Regs& r, uint8_t interrupt = 0x21);

private:
    Handler handler_;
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

// VERIFY.GET: DOS's write-verify flag (54h): 0 off, 1 on.
void VERIFY_GET(int16_t& flag);
// VERIFY.SET: verify on when the low byte of flag is not 0, else off (2Eh).
void VERIFY_SET(int16_t& flag);

// NET.LOGREC: logs a record name (as NET.RECNAME builds it) with the NetWare shell (D0h, log
// only, no lock); result 0 when logged, otherwise the shell's status.
void NET_LOGREC(std::string& record_name, int16_t& result);

// FILE.DELETE: deletes the named file (41h). Write protection is no capture here: a protected
// diskette gives RC_DOS + DOS's refusal code.
void FILE_DELETE(std::string& name, int16_t& result);

// PATH.EXISTS: 0 when any entry matches the name or pattern (files, hidden, system, directories,
// the volume label: 4Eh with mask 3Fh), searched in a transfer area of its own, where the
// transfer address is left pointing.
void PATH_EXISTS(std::string& name, int16_t& result);

// INT.CALL: the interrupt named by the low byte of interrupt (callers pass 33, DOS) with AH ... DL
// from the low bytes of their arguments, SI and DI, ES (-1: the program's data segment) and DS the
// data segment. The registers after the call go back into the arguments whatever the outcome.
void INT_CALL(int16_t& result, int16_t& interrupt, int16_t& es, int16_t& si, int16_t& di, int16_t& ah,
              int16_t& al, int16_t& bh, int16_t& bl, int16_t& ch, int16_t& cl, int16_t& dh, int16_t& dl);

// FILE.OPEN: an empty name closes handle (3Eh; the handle is left as it is). Otherwise mode 1
// creates the file (3Ch, attribute word from attribute), modes 0 and 2 open it (3Dh, access code
// from the low byte of access); on success handle is the new handle. Any other mode gives 1 and
// does nothing.
void FILE_OPEN(int16_t& mode, std::string& name, int16_t& access, int16_t& attribute, int16_t& handle,
               int16_t& result);

// FILE.FIND: with operation 1 the first entry that matches pattern with the attribute mask from
// attribute (4Eh), searched in a transfer area of its own, where the transfer address is left
// pointing. On success the 13 bytes of the record's name field (the name, a zero byte and what DOS
// left after it) go into the first 13 characters of found (made 13 long when it is shorter) and
// attribute is the entry's attribute byte. Any other operation gives 1.
void FILE_FIND(std::string& pattern, int16_t& attribute, std::string& found, int16_t& operation, int16_t& result);

// FILE.IO: operation 0 reads, 1 writes count bytes (taken unsigned, as DOS takes CX) between the
// file and the caller's buffer at segment:offset (3Fh, 40h), after moving the file pointer to
// position from the start (42h) unless position is 0 (then the transfer goes on at the current
// position). Segment -1 is the program's data segment (the only value callers pass), where
// dataseg::TRANSFER is the buffer of file transfers. On success count is the number of bytes
// transferred; on failure it is left unchanged. Another operation gives 3.
void FILE_IO(int16_t& handle, int16_t& operation, int32_t& position, int16_t& segment, int16_t& offset,
             int16_t& count, int16_t& result);

}  // namespace orvan
