/*
 * Draws text screens and reports run-time errors through BIOS video calls and copies of video
 * memory, and keeps the NetWare record locks of data files through interrupt 21h. ERR_REPORT saves
 * the picture, words the error with report_text and error_description, waits for a key its message
 * names, then restores picture and cursor. For files, NET_RECNAME builds the record name,
 * NET_LOGREC logs it, NET_LOCK locks the logged set and NET_UNLOCK releases it. The caller's lock
 * word carries the state from lock to unlock.
 */
#include "common/rtext.h"

#include <vector>

#include "common/basic.h"
#include "common/console.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "disklib/fileserv.h"
#include "pc/memory.h"
#include "pc/program.h"

namespace orvan {

namespace {

constexpr int COLUMNS = 80;
// 80 columns by 25 rows, with a character and an attribute byte in each cell: 80 * 25 * 2.
constexpr uint16_t SCREEN_BYTES = 4000;
constexpr uint16_t NET_LOCK_TIMEOUT = 54;  // ticks: about three seconds

pc::Regs dos_regs(uint16_t ax) {
    pc::Regs r;
    r.ax = ax;
    return r;
}

// Keeps the last two digits, so 7 gives "07" and 123 gives "23"; n must not be negative.
std::string two_digits(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }

// DOS function 2Ah gives the month in DH, the day in DL and the full year in CX, so the result is
// month-day-year, 10 characters long.
std::string today() {
    pc::Regs r = dos_regs(0x2A00);
    pc::intr(0x21, r);
    return two_digits(r.dh()) + "-" + two_digits(r.dl()) + "-" + std::to_string(r.cx);
}

// Cutting to width first keeps the unsigned subtraction from wrapping. Only the left side is
// padded: 10 characters in 80 get 35 blanks before them, and the caller fills the rest.
std::string centred(const std::string& text, size_t width) {
    std::string t = text.substr(0, width);
    return std::string((width - t.size()) / 2, ' ') + t;
}

// A NetWare call on the logged records with a length-prefixed record name at DS:DX and the lock
// timeout in BP; gives AL. Logging itself is NET.LOGREC's.
uint8_t netware_record_call(uint16_t ax, const std::string& name) {
    // The length byte and the cut name together take at most 100 bytes at NET_NAME.
    std::string n = name.substr(0, 99);
    pc::Memory& mem = pc::memory();
    mem.write8(pc::DATA_SEGMENT, dataseg::NET_NAME, uint8_t(n.size()));
    mem.write(pc::DATA_SEGMENT, uint16_t(dataseg::NET_NAME + 1), n.data(), n.size());
    pc::Regs r = dos_regs(ax);
    r.ds = pc::DATA_SEGMENT;
    r.dx = dataseg::NET_NAME;
    r.bp = NET_LOCK_TIMEOUT;
    pc::intr(0x21, r);
    return r.al();
}

// How a report waits: for the keys its text names.
enum class ReportKeys { any, escape, enter_or_escape };

// The <ENTER> test must come first: the printer message names both <ENTER> and <Esc>, and testing
// for ESC first would refuse Enter. <ENTER> must match exactly, ESC in either case.
ReportKeys keys_for(const std::string& text) {
    if (text.find("<ENTER>") != std::string::npos) return ReportKeys::enter_or_escape;
    if (UCASE(text).find("ESC") != std::string::npos) return ReportKeys::escape;
    return ReportKeys::any;
}

// The area at segment:offset needs room for SCREEN_BYTES; restore_screen reads the same layout
// back.
void save_screen(uint16_t segment, uint16_t offset) {
    std::vector<uint8_t> cells(SCREEN_BYTES);
    pc::Memory& mem = pc::memory();
    mem.read(video_segment(), 0, cells.data(), cells.size());
    mem.write(segment, offset, cells.data(), cells.size());
}

void restore_screen(uint16_t segment, uint16_t offset) {
    std::vector<uint8_t> cells(SCREEN_BYTES);
    pc::Memory& mem = pc::memory();
    mem.read(segment, offset, cells.data(), cells.size());
    mem.write(video_segment(), 0, cells.data(), cells.size());
}

}  // namespace

void LINE_SHOW(int row, const std::string& text) { write_at(row, 1, text.substr(0, COLUMNS), current_attribute()); }

void SCREEN_HEADER(int foreground, int background, int border, const std::string& operator_id) {
    uint8_t attr = attribute_of(foreground, background);
    std::string right = "Operator " + RTRIM(operator_id) + "   " + today() + " ";
    // The right part is built first because its length sets the room for the left: with operator
    // "999" it takes 9 + 3 + 3 + 10 + 1 = 26 columns and leaves 54.
    std::string top = LSET(" Orvan", size_t(COLUMNS) - right.size()) + right;
    std::string title = shared.PROG_TITLE.empty() ? shared.PROG_NAME : shared.PROG_TITLE;
    write_at(1, 1, LSET(top, COLUMNS), attr);
    write_at(2, 1, LSET(centred(title, COLUMNS), COLUMNS), attr);
    write_at(3, 1, std::string(COLUMNS, '\xCD'), attr);
    pc::Regs r = dos_regs(0x0B00);
    // The mask keeps BH at 0, which makes BIOS function 0Bh set the border colour from BL instead
    // of choosing a palette.
    r.bx = uint16_t(border & 0xFF);
    pc::intr(0x10, r);
    LOCATE(4, 1);
}

void BOX_DRAW(int foreground, int background, int top, int left, int width, int height, bool double_lines) {
    // Below 2, width - 2 would become a huge size_t. A 2 x 2 box is just its four corners.
    if (width < 2 || height < 2) return;
    uint8_t attr = attribute_of(foreground, background);
    // Order of the six characters: top left, horizontal, top right, vertical, bottom left, bottom
    // right.
    const char* g = double_lines ? "\xC9\xCD\xBB\xBA\xC8\xBC" : "\xDA\xC4\xBF\xB3\xC0\xD9";
    std::string inside(size_t(width - 2), ' ');
    write_at(top, left, g[0] + std::string(size_t(width - 2), g[1]) + g[2], attr);
    for (int row = top + 1; row < top + height - 1; ++row) write_at(row, left, g[3] + inside + g[3], attr);
    write_at(top + height - 1, left, g[4] + std::string(size_t(width - 2), g[1]) + g[5], attr);
}

// The pointer leads into the shared variables, so it shows later changes to the text. A text that
// is still empty counts as no match, and ERR_REPORT then uses its own.
const std::string* report_text(int16_t error_number) {
    const std::string* text = nullptr;
    switch (error_number) {
    case err::DEVICE_TIMEOUT:
    case err::DEVICE_FAULT:
    case err::OUT_OF_PAPER: text = &shared.PRINTER_MSG; break;
    case err::DISK_NOT_READY: text = &shared.NOT_READY_MSG; break;
    case err::PERMISSION_DENIED: text = &shared.PROTECTED_MSG; break;
    case err::DISK_FULL: text = &shared.DISK_FULL_MSG; break;
    case err::TOO_MANY_FILES: text = &shared.DIR_FULL_MSG; break;
    case err::DEVICE_IO: text = &shared.IO_ERROR_MSG; break;
    case err::DISK_MEDIA: text = &shared.MEDIA_MSG; break;
    case err::FILE_NOT_FOUND:
    case err::PATH_NOT_FOUND: text = &shared.MISSING_MSG; break;
    default: break;
    }
    return text && !text->empty() ? text : nullptr;
}

std::string error_description(int16_t error_number) {
    switch (error_number) {
    case err::ILLEGAL_FUNCTION: return "Illegal function call";
    case err::NUMBER_OVERFLOW: return "Overflow";
    case err::OUT_OF_MEMORY: return "Out of memory";
    case err::SUBSCRIPT_OUT_OF_RANGE: return "Subscript out of range";
    case err::DEVICE_TIMEOUT: return "Device timeout";
    case err::DEVICE_FAULT: return "Device fault";
    case err::OUT_OF_PAPER: return "Out of paper";
    case err::BAD_FILE_NUMBER: return "Bad file number";
    case err::FILE_NOT_FOUND: return "File not found";
    case err::BAD_FILE_MODE: return "Bad file mode";
    case err::FILE_ALREADY_OPEN: return "File already open";
    case err::DEVICE_IO: return "Device I/O error";
    case err::FILE_EXISTS: return "File already exists";
    case err::DISK_FULL: return "Disk full";
    case err::INPUT_PAST_END: return "Input past end of file";
    case err::BAD_RECORD_NUMBER: return "Bad record number";
    case err::BAD_FILE_NAME: return "Bad file name";
    case err::TOO_MANY_FILES: return "Too many files";
    case err::PERMISSION_DENIED: return "Permission denied";
    case err::DISK_NOT_READY: return "Disk not ready";
    case err::DISK_MEDIA: return "Disk-media error";
    case err::RENAME_ACROSS_DISKS: return "Rename across disks";
    case err::PATH_FILE_ACCESS: return "Path/File access error";
    case err::PATH_NOT_FOUND: return "Path not found";
    case err::FIRST_START: return "Started without a parameter block";
    case err::NO_FILE_NUMBER: return "No free file number, or a bad module key";
    case err::NETWORK_LOCK: return "Network lock or logging failed";
    case err::BAD_FILE_OPERATION: return "Unsupported data-file operation";
    default: return "";
    }
}

void ERR_REPORT(int16_t& RC, int16_t& IORC, std::string& operator_id, int16_t& FILE_OP, std::string& FILE_NAME,
                int16_t& save_segment, int16_t& save_offset) {
    // BASIC-style signed words hold addresses above 32767 as negative numbers: -28672 becomes
    // segment 9000h.
    uint16_t segment = uint16_t(save_segment), offset = uint16_t(save_offset);
    // The cursor position must be read before LOCATE moves it below; function 03h returns it in
    // DX.
    pc::Regs cursor = dos_regs(0x0300);
    pc::intr(0x10, cursor);
    save_screen(segment, offset);

    const std::string* text = report_text(lib.ERR);
    // The fallback names ESC too, so keys_for derives the accepted key from whatever is shown.
    std::string message = text ? *text : "Press ESC.";
    std::string description = error_description(lib.ERR);
    std::string line1 = " Error" + STR(lib.ERR) + (description.empty() ? "" : "  " + description);
    std::string line2 = " RC =" + STR(RC) + "   IORC =" + STR(IORC) + "   FILE.OP =" + STR(FILE_OP) +
                        "   Operator " + RTRIM(operator_id);
    std::string name = RTRIM(FILE_NAME.substr(0, FILE_NAME.find('\0')));
    if (!name.empty()) line2 += "   File " + name;
    uint8_t alert = attribute_of(lib.ALERT_FG, lib.ALERT_BG);
    write_at(23, 1, LSET(line1, COLUMNS), alert);
    write_at(24, 1, LSET(line2, COLUMNS), alert);
    write_at(25, 1, LSET(message, COLUMNS), attribute_of(lib.MESSAGE_FG, lib.MESSAGE_BG));
    LOCATE(25, 1);

    ReportKeys keys = keys_for(message);
    for (;;) {
        std::string key;
        KEY_GET(key);
        if (keys == ReportKeys::any || key == lib.ESC || (keys == ReportKeys::enter_or_escape && key == "\r")) break;
        BEEP();
    }

    restore_screen(segment, offset);
    // putting the cursor back also tells a front-end that the screen changed
    pc::Regs back = dos_regs(0x0200);
    back.dx = cursor.dx;
    pc::intr(0x10, back);
}

void KEY_GET(std::string& key) { key = wait_key(); }

void NET_OPENED(std::string& full_name, int16_t& status) {
    // Both this and NET_LOCK name the record through NET_RECNAME, so the two names agree as long
    // as DATADRV stays the same.
    std::string name = full_name.substr(0, full_name.find('\0'));
    std::string record_name;
    NET_RECNAME(name, record_name);
    NET_LOGREC(record_name, status);  // logged, not locked
}

void FILE_FREENUM(int16_t& file_number, int16_t& status) {
    // Starts at the caller's number, or at 1 if that is lower: from 3, with 3 and 4 open, it gives
    // 5. The number is not reserved, so open it before asking again. With none free, file_number
    // stays unchanged.
    for (int n = std::max<int>(file_number, 1); n <= MAX_FILE_NUMBER; ++n)
        if (!file_is_open(n)) {
            file_number = int16_t(n);
            status = 0;
            return;
        }
    status = 1;
}

void NET_LOCK(int16_t& lock_flag, int16_t& multi_user, int16_t& lock_word, std::string& record_name,
              std::string& file_name, int16_t& status) {
    // Outside multi-user mode success is reported without any call, and lock_word stays as it was.
    if (multi_user != 1) {
        status = 0;
        return;
    }
    // The name is built afresh: DATADRV$ may have moved on to another data directory.
    NET_RECNAME(file_name, record_name);
    // log the record, then lock the logged set: reading operations share it, the others take it
    // for themselves
    NET_LOGREC(record_name, status);
    if (status != 0) return;
    // AL 1 asks for a shared lock, AL 0 for an exclusive one.
    status = netware_record_call(lock_flag == TRUE ? 0xD101 : 0xD100, record_name);
    // Set to 1 only on success, so NET_UNLOCK releases nothing after a failed lock.
    lock_word = status == 0 ? 1 : 0;
}

void NET_RECNAME(std::string& file_name, std::string& record_name) {
    // A name with a colon or backslash counts as complete; any other gets DATADRV in front. With
    // DATADRV "F:\DATA\", "cust.dat" becomes "F:\DATA\CUST.DAT", while "a:cust.dat" becomes
    // "A:CUST.DAT". Upper case gives one file one record name however it was typed.
    std::string name = RTRIM(file_name.substr(0, file_name.find('\0')));
    record_name = UCASE(name.find_first_of(":\\") == std::string::npos ? shared.DATADRV + name : name);
}

void NET_UNLOCK(int16_t& multi_user, int16_t& lock_word, std::string& file_name, std::string& record_name,
                int16_t& second_word) {
    if (multi_user != 1 || lock_word == 0) return;
    NET_RECNAME(file_name, record_name);
    // NET_LOCK locked the whole logged set: release all of it, the records stay logged
    second_word = netware_record_call(0xD300, record_name);
    // Cleared whatever the release answered, so a second call does nothing; the answer itself is
    // left in second_word.
    lock_word = 0;
}

void FILE_PREPARE(std::string& file_name, std::string& result, std::string& operator_id) {
    (void)operator_id;
    // The cut at the zero byte comes before RTRIM, since blanks may stand in front of that byte
    // and would otherwise survive.
    std::string name = file_name.substr(0, file_name.find('\0'));
    file_name = UCASE(RTRIM(name));
    result = file_name;
}

}  // namespace orvan
