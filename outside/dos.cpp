/*
 * Turns int 21h calls into small functions: registers are filled, names and buffers are copied
 * into fixed areas of the data segment, and results are read back from registers or those areas.
 * Calls that can fail mostly go through call(), which turns the carry flag into an error code, and
 * those taking a path go through path_call() first. The areas are shared, so a later call may
 * overwrite what an earlier one left there; results are therefore copied out before returning.
 * Whole-file and text functions are loops over the single transfers.
 */
#include "outside/dos.h"

#include <algorithm>

#include "pc/program.h"
#include "pc/regs.h"

namespace dos {

using pc::DATA_SEGMENT;

// Callers read their results from r, which the interrupt changes in place. With carry set, AX is
// the error code; otherwise AX is a result, so 0 is returned instead.
static Error call(pc::Regs& r) {
    r.ds = DATA_SEGMENT;
    // ES of 0 counts as not set. free_memory relies on its own value staying, since it passes the
    // block's segment there.
    r.es = r.es ? r.es : DATA_SEGMENT;
    pc::intr(0x21, r);
    return r.carry() ? r.ax : 0;
}

// An ASCIIZ name in the data segment; a name too long for DOS is refused before any call.
static bool put_name(uint16_t at, const std::string& path) {
    // The limit leaves room for the ending zero in the 256-byte area. A zero inside the name would
    // make DOS see a shorter path than the caller gave.
    if (path.size() > 250 || path.find('\0') != std::string::npos) return false;
    pc::memory().write_asciiz(DATA_SEGMENT, at, path);
    return true;
}

// Only AH is set here, so a subfunction or mode the caller put in AL beforehand survives, as do
// CX, ES and DI.
static Error path_call(uint8_t ah, const std::string& path, pc::Regs& r) {
    if (!put_name(NAME_1, path)) return PATH_NOT_FOUND;
    r.set_ah(ah);
    r.dx = NAME_1;
    return call(r);
}

Error open(const std::string& path, uint8_t mode, uint16_t& handle) {
    pc::Regs r;
    r.set_al(mode);
    Error e = path_call(0x3D, path, r);
    if (!e) handle = r.ax;
    return e;
}

Error create(const std::string& path, uint16_t& handle) {
    pc::Regs r;
    // CX holds the new file's attributes; 0 makes a plain file. An existing file is cut to length
    // 0.
    r.cx = 0;
    Error e = path_call(0x3C, path, r);
    if (!e) handle = r.ax;
    return e;
}

void close(uint16_t handle) {
    pc::Regs r;
    r.set_ah(0x3E);
    r.bx = handle;
    call(r);
}

static Error transfer(uint8_t ah, uint16_t handle, uint16_t at, uint16_t n, uint16_t& done) {
    pc::Regs r;
    r.set_ah(ah);
    r.bx = handle;
    r.cx = n;
    r.dx = at;
    Error e = call(r);
    // On an error AX holds the code, not a count, so done must not take it.
    done = e ? 0 : r.ax;
    return e;
}

Error read(uint16_t handle, uint16_t at, uint16_t n, uint16_t& done) { return transfer(0x3F, handle, at, n, done); }
Error write(uint16_t handle, uint16_t at, uint16_t n, uint16_t& done) { return transfer(0x40, handle, at, n, done); }

Error seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position) {
    pc::Regs r;
    r.set_ah(0x42);
    r.set_al(whence);
    r.bx = handle;
    // The signed offset is split into CX:DX as 32 bits: -1 goes as FFFFh:FFFFh. The new position
    // comes back in DX:AX.
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset));
    Error e = call(r);
    if (!e) position = uint32_t(r.dx) << 16 | r.ax;
    return e;
}

bool is_device(uint16_t handle) {
    pc::Regs r;
    r.ax = 0x4400;
    r.bx = handle;
    // Bit 7 of the device information in DX is set for a character device and clear for a file.
    return call(r) == 0 && (r.dx & 0x80);
}

// Compares the current position with the end. In a 120-byte file, position 120 gives true and 80
// gives false. If either position cannot be found the input counts as ended, so a loop waiting for
// more lines can stop.
bool input_ended() {
    if (is_device(STDIN)) return false;
    uint32_t at = 0, end = 0;
    if (seek(STDIN, 1, 0, at) || seek(STDIN, 2, 0, end)) return true;
    // Measuring moved the file pointer to the end; without this step the next read would skip the
    // remaining input.
    seek(STDIN, 0, int32_t(at), at);
    return at >= end;
}

Error get_file_time(uint16_t handle, uint16_t& time, uint16_t& date) {
    pc::Regs r;
    r.ax = 0x5700;
    r.bx = handle;
    Error e = call(r);
    if (!e) {
        time = r.cx;
        date = r.dx;
    }
    return e;
}

Error set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    pc::Regs r;
    r.ax = 0x5701;
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return call(r);
}

// Both handles share one file pointer, so reading or seeking through one moves the other.
Error duplicate(uint16_t handle, uint16_t& copy) {
    pc::Regs r;
    r.set_ah(0x45);
    r.bx = handle;
    Error e = call(r);
    if (!e) copy = r.ax;
    return e;
}

// DOS closes target first if it is open, then makes it refer to the same file as handle.
Error force_duplicate(uint16_t handle, uint16_t target) {
    pc::Regs r;
    r.set_ah(0x46);
    r.bx = handle;
    r.cx = target;
    return call(r);
}

// 7000 bytes go out as pieces of 3072, 3072 and 856. DOS reports a full disk without carry, by a
// count smaller than asked, hence the separate test after the error check.
Error write_all(uint16_t handle, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        uint16_t n = uint16_t(std::min<size_t>(bytes.size() - done, TEXT_SIZE));
        pc::memory().write(DATA_SEGMENT, TEXT_BUFFER, bytes.data() + done, n);
        uint16_t written = 0;
        if (Error e = write(handle, TEXT_BUFFER, n, written)) return e;
        if (written < n) return DISK_FULL;
        done += n;
    }
    return 0;
}

void print(const std::string& text) { write_all(STDOUT, text); }

void println(const std::string& text) { print(text + "\r\n"); }

Error read_file(const std::string& name, std::string& out) {
    uint16_t handle = 0;
    if (Error e = open(name, FOR_READ, handle)) return e;
    // Cleared only once the file is open, so a failed open leaves out as it was; a failed read
    // leaves the part read so far.
    out.clear();
    for (;;) {
        uint16_t got = 0;
        if (Error e = read(handle, COPY_BUFFER, COPY_SIZE, got)) {
            close(handle);
            return e;
        }
        // Zero bytes without an error means end of file. A 40000-byte file takes reads of 32768,
        // 7232 and 0.
        if (got == 0) break;
        size_t at = out.size();
        out.resize(at + got);
        pc::memory().read(DATA_SEGMENT, COPY_BUFFER, out.data() + at, got);
    }
    close(handle);
    return 0;
}

Error write_file(const std::string& name, const std::string& bytes) {
    uint16_t handle = 0;
    if (Error e = create(name, handle)) return e;
    Error e = write_all(handle, bytes);
    close(handle);
    if (e) remove(name);
    return e;
}

Error remove(const std::string& path) {
    pc::Regs r;
    return path_call(0x41, path, r);
}

// DOS needs both names at once: the old one at DS:DX and the new one at ES:DI. That is why the new
// one has its own area, as path_call fills NAME_1.
Error rename(const std::string& from, const std::string& to) {
    if (!put_name(NAME_2, to)) return PATH_NOT_FOUND;
    pc::Regs r;
    r.es = DATA_SEGMENT;
    r.di = NAME_2;
    return path_call(0x56, from, r);
}

Error get_attributes(const std::string& path, uint16_t& attributes) {
    pc::Regs r;
    r.set_al(0);
    Error e = path_call(0x43, path, r);
    if (!e) attributes = r.cx;
    return e;
}

bool exists(const std::string& path) {
    uint16_t attributes = 0;
    return get_attributes(path, attributes) == 0;
}

Error make_dir(const std::string& path) {
    pc::Regs r;
    return path_call(0x39, path, r);
}

Error remove_dir(const std::string& path) {
    pc::Regs r;
    return path_call(0x3A, path, r);
}

Error change_dir(const std::string& path) {
    pc::Regs r;
    return path_call(0x3B, path, r);
}

Error current_dir(int drive, std::string& out) {
    pc::Regs r;
    r.set_ah(0x47);
    // This function counts drives from 1 for A:, with 0 for the current drive, while callers count
    // from 0. The answer is written over NAME_1.
    r.set_dl(uint8_t(drive + 1));
    r.si = NAME_1;
    Error e = call(r);
    if (!e) out = pc::memory().read_asciiz(DATA_SEGMENT, NAME_1, 64);
    return e;
}

std::string current_directory() {
    int drive = current_drive();
    std::string dir;
    current_dir(drive, dir);
    return std::string(1, char('A' + drive)) + ":\\" + dir;
}

int current_drive() {
    pc::Regs r;
    r.set_ah(0x19);
    call(r);
    return r.al();
}

bool select_drive(int drive) {
    pc::Regs r;
    r.set_ah(0x0E);
    r.set_dl(uint8_t(drive));
    call(r);
    // DOS returns the number of drives here, not success, so asking for the current drive is the
    // way to learn whether the change took.
    return current_drive() == drive;
}

Error disk_free(int drive, FreeSpace& out) {
    pc::Regs r;
    r.set_ah(0x36);
    r.set_dl(uint8_t(drive + 1));
    call(r);
    // This function signals a bad drive by FFFFh in AX, not by carry, so call()'s result is of no
    // use.
    if (r.ax == 0xFFFF) return INVALID_DRIVE;
    out.sectors_per_cluster = r.ax;
    out.free_clusters = r.bx;
    out.bytes_per_sector = r.cx;
    out.total_clusters = r.dx;
    return 0;
}

static void set_dta() {
    pc::Regs r;
    r.set_ah(0x1A);
    r.dx = DTA;
    call(r);
}

static void take_found(Found& out) {
    pc::Memory& m = pc::memory();
    out.attr = m.read8(DATA_SEGMENT, DTA + 0x15);
    out.time = m.read16(DATA_SEGMENT, DTA + 0x16);
    out.date = m.read16(DATA_SEGMENT, DTA + 0x18);
    // The size lies as low word, then high word: 86A0h and 0001h make 100000.
    out.size = uint32_t(m.read16(DATA_SEGMENT, DTA + 0x1A)) | uint32_t(m.read16(DATA_SEGMENT, DTA + 0x1C)) << 16;
    out.name = m.read_asciiz(DATA_SEGMENT, DTA + 0x1E, 12);
}

Error find_first(const std::string& pattern, uint16_t attributes, Found& out) {
    set_dta();
    pc::Regs r;
    r.cx = attributes;
    Error e = path_call(0x4E, pattern, r);
    if (!e) take_found(out);
    return e;
}

Error find_next(Found& out) {
    // Sets only the address; the search state find_first left in the area stays and tells DOS
    // where to go on. Another find_first replaces that state, so searches cannot be nested.
    set_dta();
    pc::Regs r;
    r.set_ah(0x4F);
    Error e = call(r);
    if (!e) take_found(out);
    return e;
}

std::vector<std::string> find_files(const std::string& pattern) {
    std::vector<std::string> names;
    Found f;
    // Any error ends the list, so no match and a failed search both give an empty one.
    for (Error e = find_first(pattern, FILES, f); !e; e = find_next(f)) names.push_back(f.name);
    return names;
}

Error exec(const std::string& path, const std::string& tail, const std::string& fcb1, const std::string& fcb2) {
    pc::Memory& m = pc::memory();
    // the tail holds at most 126 characters between its count byte and the CR
    std::string text = tail.substr(0, 126);
    m.write8(DATA_SEGMENT, EXEC_TAIL, uint8_t(text.size()));
    m.write(DATA_SEGMENT, EXEC_TAIL + 1, text.data(), text.size());
    m.write8(DATA_SEGMENT, uint16_t(EXEC_TAIL + 1 + text.size()), '\r');
    uint8_t blank[37] = {};
    // Blanked first, so that a block shorter than 37 bytes is not followed by remains of an
    // earlier exec.
    m.write(DATA_SEGMENT, EXEC_FCB_1, blank, sizeof blank);
    m.write(DATA_SEGMENT, EXEC_FCB_2, blank, sizeof blank);
    m.write(DATA_SEGMENT, EXEC_FCB_1, fcb1.data(), std::min<size_t>(fcb1.size(), 37));
    m.write(DATA_SEGMENT, EXEC_FCB_2, fcb2.data(), std::min<size_t>(fcb2.size(), 37));
    m.write16(DATA_SEGMENT, EXEC_BLOCK, 0);  // the child gets a copy of our environment
    // The tail and both control blocks are passed as far pointers, offset word before segment
    // word.
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 2, EXEC_TAIL);
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 4, DATA_SEGMENT);
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 6, EXEC_FCB_1);
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 8, DATA_SEGMENT);
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 10, EXEC_FCB_2);
    m.write16(DATA_SEGMENT, EXEC_BLOCK + 12, DATA_SEGMENT);
    pc::Regs r;
    r.ax = 0x4B00;
    r.es = DATA_SEGMENT;
    r.bx = EXEC_BLOCK;
    return path_call(0x4B, path, r);
}

// Ask right after exec: DOS gives the code once. AH, which tells how the child ended, is dropped.
uint8_t child_return_code() {
    pc::Regs r;
    r.set_ah(0x4D);
    call(r);
    return r.al();
}

Date today() {
    pc::Regs r;
    r.set_ah(0x2A);
    call(r);
    return {r.cx, r.dh(), r.dl(), r.al()};
}

Time now() {
    pc::Regs r;
    r.set_ah(0x2C);
    call(r);
    return {r.ch(), r.cl(), r.dh(), r.dl()};
}

bool set_date(const Date& d) {
    pc::Regs r;
    r.set_ah(0x2B);
    r.cx = d.year;
    r.set_dh(d.month);
    r.set_dl(d.day);
    call(r);
    // DOS answers in AL, 0 for accepted and FFh for refused, rather than by carry.
    return r.al() == 0;
}

bool set_time(const Time& t) {
    pc::Regs r;
    r.set_ah(0x2D);
    r.set_ch(t.hour);
    r.set_cl(t.minute);
    r.set_dh(t.second);
    r.set_dl(t.hundredths);
    call(r);
    return r.al() == 0;
}

uint8_t read_key(bool flush_first) {
    pc::Regs r;
    if (flush_first) {
        // Function 0Ch empties the keyboard buffer, then runs the function named in AL, here 08h.
        // A key without a character gives 0, and the next call its scan code.
        r.ax = 0x0C08;
    } else {
        r.set_ah(0x08);
    }
    call(r);
    return r.al();
}

std::string read_line(uint8_t max, bool flush_first, const std::string& template_line) {
    pc::Memory& m = pc::memory();
    m.write8(DATA_SEGMENT, LINE_INPUT, uint8_t(max + 1));  // room for the CR
    // The buffer's previous contents, ended by their CR, are DOS's template for the new line.
    std::string kept = template_line.substr(0, max);
    m.write8(DATA_SEGMENT, LINE_INPUT + 1, uint8_t(kept.size()));
    m.write(DATA_SEGMENT, LINE_INPUT + 2, kept.data(), kept.size());
    m.write8(DATA_SEGMENT, uint16_t(LINE_INPUT + 2 + kept.size()), '\r');
    pc::Regs r;
    if (flush_first) {
        r.ax = 0x0C0A;
    } else {
        r.set_ah(0x0A);
    }
    r.dx = LINE_INPUT;
    call(r);
    // DOS has replaced the template's count with the length of the new line, not counting the CR.
    uint8_t n = m.read8(DATA_SEGMENT, LINE_INPUT + 1);
    std::string text(n, '\0');
    m.read(DATA_SEGMENT, LINE_INPUT + 2, text.data(), n);
    return text;
}

// A paragraph is 16 bytes, so 64 asks for 1024 bytes.
uint16_t allocate(uint16_t paragraphs) {
    pc::Regs r;
    r.set_ah(0x48);
    r.bx = paragraphs;
    return call(r) ? 0 : r.ax;
}

Error free_memory(uint16_t segment) {
    pc::Regs r;
    r.set_ah(0x49);
    r.es = segment;
    return call(r);
}

// Calls the interrupt directly because call() would replace DS, the handler's segment, with the
// data segment.
void set_vector(uint8_t n, pc::FarPtr p) {
    pc::Regs r;  // DS:DX is the handler, not a name in the data segment
    r.ax = uint16_t(0x2500 | n);
    r.ds = p.seg;
    r.dx = p.off;
    pc::intr(0x21, r);
}

pc::FarPtr get_vector(uint8_t n) {
    pc::Regs r;
    r.ax = uint16_t(0x3500 | n);
    pc::intr(0x21, r);
    return {r.es, r.bx};
}

void stay_resident(uint16_t paragraphs, uint8_t code) {
    pc::Regs r;
    r.ax = uint16_t(0x3100 | code);
    r.dx = paragraphs;
    pc::intr(0x21, r);
    throw pc::ProgramExit{code};  // the PC ends the program inside the call
}

std::string error_text(Error code) {
    switch (code) {
    case FILE_NOT_FOUND: return "file not found";
    case PATH_NOT_FOUND: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case INVALID_DRIVE: return "invalid drive";
    case 19: return "write-protected";
    case 21: return "drive not ready";
    case 30: return "read fault";
    case DISK_FULL: return "disk full";
    // Codes without a text show their number: FAILED gives "DOS error 83".
    default: return "DOS error " + std::to_string(code);
    }
}

}  // namespace dos
