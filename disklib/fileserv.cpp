/*
 * Passes file, name and interrupt requests to DOS and reduces each outcome to one result code. A
 * capturing service builds a CriticalCapture, loads the registers (a name goes through on_name
 * into the shared name area) and runs its calls through CriticalCapture::call, which looks first
 * at the device code the handler left and then at the carry flag. The capture cells are the only
 * link between a handler and its service, so a cell is cleared just before a call and read just
 * after it. The services without capture go through dos_al and see nothing but AL.
 */
#include "disklib/fileserv.h"


#include "pc/program.h"

namespace orvan {

namespace {

constexpr uint8_t CRITICAL_ERROR = 0x24;
constexpr uint8_t ANSWER_IGNORE = 0, ANSWER_FAIL = 3;
// The name field closes the find record: 30 + 13 = 43, the 13 being 8 + dot + 3 + the zero byte.
constexpr size_t FIND_RECORD = 43, FOUND_NAME_AT = 30, FOUND_NAME = 13;
constexpr uint8_t ANY_ENTRY = 0x3F;         // files, hidden, system, label, directories, archive
constexpr size_t LONGEST_RECORD_NAME = 99;  // the longest record name the shell takes

// The capture cells: one of FILE.DELETE and PATH.EXISTS, one of FILE.OPEN, FILE.FIND, FILE.IO
// and INT.CALL. Each is cleared before a DOS call of its services and written only by their
// handlers.
int16_t delete_exists_cell = 0;
int16_t files_cell = 0;

struct HandlerRule {
    int16_t* cell;
    bool protection_counts;  // write protection (device code 0) is stored as 255, else as 0
    uint8_t answer;
};

// Both the handler and CriticalCapture::call take the cell from here, so the two cannot disagree
// about where a device code is stored.
constexpr HandlerRule rule_of(Handler h) {
    switch (h) {
    case Handler::delete_exists: return {&delete_exists_cell, false, ANSWER_FAIL};
    case Handler::find: return {&files_cell, false, ANSWER_FAIL};
    case Handler::io: return {&files_cell, true, ANSWER_IGNORE};
    default: return {&files_cell, true, ANSWER_FAIL};  // open, int_call
    }
}

// A service's handler: the device code (the low byte of DI) into its cell, then its answer.
template <Handler H>
void capture_handler(pc::Regs& r) {
    constexpr HandlerRule rule = rule_of(H);
    int16_t code = int16_t(r.di & 0xFF);
    if (code == 0 && rule.protection_counts) code = RC_WRITE_PROTECTED;
    *rule.cell = code;
    r.set_al(rule.answer);
}

// A handler receives only registers and cannot tell which service it works for, so each Handler
// value has its own instance of the template.
pc::FarPtr address_of(Handler h) {
    switch (h) {
    case Handler::delete_exists: return pc::host_address(capture_handler<Handler::delete_exists>);
    case Handler::int_call: return pc::host_address(capture_handler<Handler::int_call>);
    case Handler::find: return pc::host_address(capture_handler<Handler::find>);
    case Handler::io: return pc::host_address(capture_handler<Handler::io>);
    default: return pc::host_address(capture_handler<Handler::open>);
    }
}

void set_critical_vector(pc::FarPtr handler) {
    pc::Regs r;
    // Function 25h takes the vector number in AL and the new address in DS:DX, here AX = 2524h.
    r.ax = 0x2500 | CRITICAL_ERROR;
    r.ds = handler.seg;
    r.dx = handler.off;
    pc::intr(0x21, r);
}

// A call that gives back only AL, with DS:DX at the data segment.
uint8_t dos_al(uint16_t ax, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.ds = pc::DATA_SEGMENT;
    r.dx = dx;
    pc::intr(0x21, r);
    return r.al();
}


// 1Ah: the transfer address at a search area of the data segment.
int16_t set_transfer_area(CriticalCapture& dos, uint16_t area) {
    pc::Regs r;
    r.ax = 0x1A00;
    r.ds = pc::DATA_SEGMENT;
    r.dx = area;
    return dos.call(r);
}

uint8_t low(int16_t v) { return uint8_t(v & 0xFF); }
// Only the low byte of each argument counts: high 4Eh and low 0 give 4E00h, and a negative
// argument cannot spill into the other half.
uint16_t word_of(int16_t high, int16_t low_byte) { return uint16_t(low(high) << 8 | low(low_byte)); }

}  // namespace

// 255 characters and the closing zero fill the 256-byte name area exactly; a longer text would run
// into the area behind it.
void put_name(uint16_t offset, const std::string& name) {
    pc::memory().write_asciiz(pc::DATA_SEGMENT, offset, name.substr(0, 255));
}

// Each use overwrites the name of the one before, so the registers must go to DOS before on_name
// is used again.
pc::Regs on_name(uint16_t ax, const std::string& name) {
    put_name(dataseg::NAME1, name);
    pc::Regs r;
    r.ax = ax;
    r.ds = pc::DATA_SEGMENT;
    r.dx = dataseg::NAME1;
    return r;
}

CriticalCapture::CriticalCapture(Handler handler) : handler_(handler) {
    pc::FarPtr address = address_of(handler);
    pc::Regs get;
    get.ax = 0x3500 | CRITICAL_ERROR;
    pc::intr(0x21, get);
    // Function 35h returns the vector in ES:BX; it is kept here for the destructor.
    saved_ = {get.es, get.bx};
    // With installed_ still false the destructor leaves the vector alone, so an inner capture of
    // this kind does not end the outer one.
    if (handler == Handler::delete_exists && saved_ == address) return;
    set_critical_vector(address);
    installed_ = true;
}

CriticalCapture::~CriticalCapture() {
    if (installed_) set_critical_vector(saved_);
}

int16_t CriticalCapture::call(pc::Regs& r, uint8_t interrupt) {
    int16_t& cell = *rule_of(handler_).cell;
    cell = 0;
    pc::intr(interrupt, r);
    // The cell comes before the carry flag because FILE.IO's handler answers ignore: DOS may then
    // report success although the device failed.
    if (cell != 0) return cell;
    if (!r.carry()) return 0;
    if (handler_ == Handler::io && r.al() == 0) return RC_IO_REFUSED;
    // Carry with AL = 2 gives 256 + 2 = 258, clear of the device codes.
    return int16_t(RC_DOS + r.al());
}

void NET_DETECT(int16_t& result) {
    dos_al(0xC601);
    result = dos_al(0xC602);
}

void KEY_LINE(std::string& buffer) {
    // The two header bytes must exist before buffer[0] is read; an empty buffer becomes a request
    // for 0 characters.
    if (buffer.size() < 2) buffer.resize(2, '\0');
    uint8_t max = static_cast<uint8_t>(buffer[0]);
    if (buffer.size() < size_t(2 + max)) buffer.resize(size_t(2 + max), '\0');
    pc::Memory& mem = pc::memory();
    // DOS works on a copy in the data segment, so 2 + max bytes go out and the same number comes
    // back.
    mem.write(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
    dos_al(0x0A00, dataseg::LINE_BUFFER);
    mem.read(pc::DATA_SEGMENT, dataseg::LINE_BUFFER, buffer.data(), size_t(2 + max));
}

void VERIFY_GET(int16_t& flag) { flag = dos_al(0x5400); }

// The state travels in AL, and a flag of 256 switches verify off because its low byte is 0.
void VERIFY_SET(int16_t& flag) { dos_al(low(flag) != 0 ? 0x2E01 : 0x2E00); }

void NET_LOGREC(std::string& record_name, int16_t& result) {
    std::string name = record_name.substr(0, LONGEST_RECORD_NAME);
    pc::Memory& mem = pc::memory();
    // The shell takes a counted name: the length byte comes first, then the characters without a
    // closing zero. "ORVAN" is stored as 5 and five letters.
    mem.write8(pc::DATA_SEGMENT, dataseg::NET_NAME, uint8_t(name.size()));
    mem.write(pc::DATA_SEGMENT, uint16_t(dataseg::NET_NAME + 1), name.data(), name.size());
    result = dos_al(0xD000, dataseg::NET_NAME);
}

void FILE_DELETE(std::string& name, int16_t& result) {
    CriticalCapture dos(Handler::delete_exists);
    pc::Regs r = on_name(0x4100, name);
    result = dos.call(r);
}

void PATH_EXISTS(std::string& name, int16_t& result) {
    CriticalCapture dos(Handler::delete_exists);
    // Function 4Eh writes its record at the transfer address, so without this step it would
    // overwrite whatever search record lies there.
    result = set_transfer_area(dos, dataseg::EXISTS_DTA);
    if (result != 0) return;
    pc::Regs r = on_name(0x4E00, name);
    r.cx = ANY_ENTRY;
    result = dos.call(r);
}

void INT_CALL(int16_t& result, int16_t& interrupt, int16_t& es, int16_t& si, int16_t& di, int16_t& ah,
              int16_t& al, int16_t& bh, int16_t& bl, int16_t& ch, int16_t& cl, int16_t& dh, int16_t& dl) {
    result = 0;
    CriticalCapture dos(Handler::int_call);
    pc::Regs r;
    r.ax = word_of(ah, al);
    r.bx = word_of(bh, bl);
    r.cx = word_of(ch, cl);
    r.dx = word_of(dh, dl);
    r.si = uint16_t(si);
    r.di = uint16_t(di);
    r.ds = pc::DATA_SEGMENT;
    // The segment really used is written back to es below, so a caller that wants the data segment
    // again must set -1 again.
    r.es = es == -1 ? pc::DATA_SEGMENT : uint16_t(es);
    result = dos.call(r, low(interrupt));
    ah = r.ah(), al = r.al(), bh = r.bh(), bl = r.bl(), ch = r.ch(), cl = r.cl(), dh = r.dh(), dl = r.dl();
    si = int16_t(r.si), es = int16_t(r.es), di = int16_t(r.di);
}

void FILE_OPEN(int16_t& mode, std::string& name, int16_t& access, int16_t& attribute, int16_t& handle,
               int16_t& result) {
    // The mode is checked only when there is a name; a close works with any mode. A name holding
    // just a zero byte is not empty and does not close.
    if (!name.empty() && (mode < 0 || mode > 2)) {
        result = 1;
        return;
    }
    CriticalCapture dos(Handler::open);
    pc::Regs r;
    if (name.empty()) {
        r.ax = 0x3E00;
        r.bx = uint16_t(handle);
        result = dos.call(r);
        return;
    }
    if (mode == 1) {
        r = on_name(0x3C00, name);
        r.cx = uint16_t(attribute);
    } else {
        r = on_name(uint16_t(0x3D00 | low(access)), name);
    }
    result = dos.call(r);
    // After a failure AX holds an error code, so the caller's handle is left untouched.
    if (result == 0) handle = int16_t(r.ax);
}

void FILE_FIND(std::string& pattern, int16_t& attribute, std::string& found, int16_t& operation, int16_t& result) {
    CriticalCapture dos(Handler::find);
    result = set_transfer_area(dos, dataseg::FILE_FIND_DTA);
    if (result != 0) return;
    if (operation != 1) {
        result = 1;
        return;
    }
    pc::Regs r = on_name(0x4E00, pattern);
    r.cx = uint16_t(attribute);
    result = dos.call(r);
    if (result != 0) return;
    uint8_t record[FIND_RECORD];
    pc::memory().read(pc::DATA_SEGMENT, dataseg::FILE_FIND_DTA, record, FIND_RECORD);
    // Only the first 13 characters are replaced; a longer variable keeps its tail.
    if (found.size() < FOUND_NAME) found.resize(FOUND_NAME, ' ');
    found.replace(0, FOUND_NAME, reinterpret_cast<const char*>(record + FOUND_NAME_AT), FOUND_NAME);
    // The mask is overwritten by the entry's attribute, so the caller must set it again before the
    // next search.
    attribute = record[21];
}

void FILE_IO(int16_t& handle, int16_t& operation, int32_t& position, int16_t& segment, int16_t& offset,
             int16_t& count, int16_t& result) {
    CriticalCapture dos(Handler::io);
    if (operation != 0 && operation != 1) {
        result = 3;
        return;
    }
    // Position 0 cannot rewind a file; it means "go on from here", which lets a caller move block
    // after block without seeking.
    if (position != 0) {
        pc::Regs seek;
        seek.ax = 0x4200;
        seek.bx = uint16_t(handle);
        // The offset is split over CX:DX: 70000 is 11170h, so CX = 1 and DX = 1170h.
        seek.cx = uint16_t(uint32_t(position) >> 16);
        seek.dx = uint16_t(uint32_t(position) & 0xFFFF);
        result = dos.call(seek);
        if (result != 0) return;
    }
    pc::Regs r;
    r.ax = operation == 1 ? 0x4000 : 0x3F00;
    r.bx = uint16_t(handle);
    r.cx = uint16_t(count);
    r.ds = segment == -1 ? pc::DATA_SEGMENT : uint16_t(segment);
    r.dx = uint16_t(offset);
    result = dos.call(r);
    // A result of 0 does not mean that all bytes moved: a read at the end of the file gives fewer,
    // so callers must compare count with what they asked for.
    if (result == 0) count = int16_t(r.ax);
}

}  // namespace orvan
