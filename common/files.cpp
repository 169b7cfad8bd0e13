/*
 * Carries out the file statements as DOS calls, keeping one table entry for each open file number.
 * A statement makes its calls through a capture of its own, and failures become run-time errors.
 * Random files move whole records between the disk and a buffer shared with the caller, input
 * files read ahead into a pending string, and output and append write straight through. Data
 * travels by one transfer area in the data segment, so longer transfers are split. Reading,
 * writing and sizing need a number that OPEN has filled; CLOSE ends the life of its buffer.
 */
#include "common/files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/runerror.h"
#include "disklib/fileserv.h"
#include "pc/memory.h"
#include "pc/program.h"

namespace orvan {

namespace {

// Ends a DOS text file: input stops in front of it, and append overwrites it when it is the last
// byte.
constexpr uint8_t CTRL_Z = 0x1A;
constexpr uint16_t READ_CHUNK = 512;

// The DOS file pointer is state as well: input relies on it standing just after the last byte put
// into pending, output and append on it standing where the next text goes. Random access seeks
// before each transfer.
struct OpenFile {
    FileMode mode;
    uint16_t handle = 0;
    int record_length = 128;
    std::string buffer;           // the record buffer (random)
    int32_t last_record = 0;      // the record of the last GET or PUT (random)
    bool short_get = false;       // the last GET went beyond the end (random)
    std::string pending;          // read ahead and not yet taken (input)
    bool drained = false;         // input: DOS has nothing more to give
};

// Indexed by the file number itself, so slot 0 stays unused; an empty slot is a free number.
std::array<std::optional<OpenFile>, MAX_FILE_NUMBER + 1> files;

pc::Memory& mem() { return pc::memory(); }

void check_name(const std::string& name, bool wildcards = false) {
    if (bad_file_name(name, wildcards)) raise_error(err::BAD_FILE_NAME);
}

void check_number(int number) {
    if (number < 1 || number > MAX_FILE_NUMBER) raise_error(err::BAD_FILE_NUMBER);
}

OpenFile& open_file(int number) {
    check_number(number);
    if (!files[size_t(number)]) raise_error(err::BAD_FILE_NUMBER);
    return *files[size_t(number)];
}

// Asking for output also admits a file opened for append, since PRINT # writes at the file pointer
// in both; input and random must match exactly.
OpenFile& open_file(int number, FileMode mode) {
    OpenFile& f = open_file(number);
    bool fits = mode == FileMode::output ? f.mode == FileMode::output || f.mode == FileMode::append : f.mode == mode;
    if (!fits) raise_error(err::BAD_FILE_MODE);
    return f;
}


// DOS calls on a name, a handle, the file pointer, each through the capture of the statement
// that makes it.
int16_t dos_open(CriticalCapture& dos, const std::string& name, uint8_t access, uint16_t& handle) {
    // Access 0 reads, 2 reads and writes. A failure is returned, not raised, because OPEN and NAME
    // choose their next step by it; handle changes only on success.
    pc::Regs r = on_name(uint16_t(0x3D00 | access), name);
    int16_t result = dos.call(r);
    if (result == 0) handle = r.ax;
    return result;
}

uint16_t dos_create(CriticalCapture& dos, const std::string& name) {
    pc::Regs r = on_name(0x3C00, name);  // CX = 0: a plain file
    raise_on_failure(dos.call(r));
    return r.ax;
}

void dos_close(CriticalCapture& dos, uint16_t handle) {
    pc::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos.call(r);
}

// Moves the pointer from the start (how 0), the current place (1) or the end (2). DOS takes the
// offset in CX:DX and gives the new position in DX:AX: offset 70000 goes in as CX = 1, DX = 4464.
uint32_t dos_seek(CriticalCapture& dos, uint16_t handle, uint8_t how, int32_t offset) {
    pc::Regs r;
    r.ax = uint16_t(0x4200 | how);
    r.bx = handle;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    raise_on_failure(dos.call(r));
    return uint32_t(r.dx) << 16 | r.ax;
}

// Reads up to n bytes (at most the transfer area) at the file pointer.
std::string dos_read(CriticalCapture& dos, uint16_t handle, uint16_t n) {
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = std::min<uint16_t>(n, dataseg::TRANSFER_SIZE);
    r.ds = pc::DATA_SEGMENT;
    r.dx = dataseg::TRANSFER;
    raise_on_failure(dos.call(r));
    // AX is the count really read: fewer than asked near the end of the file, 0 at its end. A
    // caller that needs an exact length must loop, as GET does.
    std::string out(r.ax, '\0');
    mem().read(pc::DATA_SEGMENT, dataseg::TRANSFER, out.data(), out.size());
    return out;
}

// Writes all of bytes; a disk that takes fewer is full.
void dos_write(CriticalCapture& dos, uint16_t handle, const std::string& bytes) {
    // Empty bytes make no DOS call at all; a DOS write of zero bytes would cut the file off at the
    // pointer.
    for (size_t at = 0; at < bytes.size();) {
        uint16_t n = uint16_t(std::min<size_t>(bytes.size() - at, dataseg::TRANSFER_SIZE));
        mem().write(pc::DATA_SEGMENT, dataseg::TRANSFER, bytes.data() + at, n);
        pc::Regs r;
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = n;
        r.ds = pc::DATA_SEGMENT;
        r.dx = dataseg::TRANSFER;
        raise_on_failure(dos.call(r));
        // DOS reports a full disk as a successful call with a short count, so the result check
        // above does not catch it.
        if (r.ax < n) raise_error(err::DISK_FULL);
        at += n;
    }
}

// Input: more characters into pending; false when the file has no more.
bool read_more(CriticalCapture& dos, OpenFile& f) {
    if (f.drained) return false;
    std::string chunk = dos_read(dos, f.handle, READ_CHUNK);
    if (chunk.empty()) f.drained = true;
    f.pending += chunk;
    return !chunk.empty();
}

// Looks at the next character without taking it. A Ctrl-Z stays in pending, so later calls give
// the same answer.
bool input_at_end(CriticalCapture& dos, OpenFile& f) {
    if (f.pending.empty() && !read_more(dos, f)) return true;
    return static_cast<uint8_t>(f.pending[0]) == CTRL_Z;
}

void seek_record(CriticalCapture& dos, OpenFile& f, int32_t record) {
    if (record < 0) raise_error(err::BAD_RECORD_NUMBER);
    if (record == 0) record = f.last_record + 1;
    // Worked out in 64 bits so that the 32-bit product in the seek below cannot overflow. Record 3
    // of length 128 starts at byte 256.
    if (int64_t(record - 1) * f.record_length > INT32_MAX) raise_error(err::BAD_RECORD_NUMBER);
    dos_seek(dos, f.handle, 0, (record - 1) * f.record_length);
    // Set only after the seek succeeded, so a refused record number does not shift what record 0
    // means next time.
    f.last_record = record;
}

// The names a pattern matches (files only), with the pattern's drive and directory in front.
std::vector<std::string> matching_files(CriticalCapture& dos, const std::string& pattern) {
    // DOS writes search results to the current disk transfer address. The old address is fetched
    // first (ES:BX) and put back before any error is raised, so other users of it are not
    // disturbed.
    pc::Regs get_dta;
    get_dta.ax = 0x2F00;
    pc::intr(0x21, get_dta);
    pc::Regs set_dta;
    set_dta.ax = 0x1A00;
    set_dta.ds = pc::DATA_SEGMENT;
    set_dta.dx = dataseg::FIND_DTA;
    pc::intr(0x21, set_dta);

    size_t cut = pattern.find_last_of(":\\");
    std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
    std::vector<std::string> names;
    pc::Regs r = on_name(0x4E00, pattern);  // CX = 0: plain files only
    int16_t first = dos.call(r);
    for (int16_t result = first; result == 0;) {
        names.push_back(folder + mem().read_asciiz(pc::DATA_SEGMENT, uint16_t(dataseg::FIND_DTA + 0x1E), 13));
        pc::Regs next;
        next.ax = 0x4F00;
        result = dos.call(next);
    }

    pc::Regs back;
    back.ax = 0x1A00;
    back.ds = get_dta.es;
    back.dx = get_dta.bx;
    pc::intr(0x21, back);
    // a search that found nothing because the drive or path failed says why
    bool no_match = first == RC_DOS + 2 || first == RC_DOS + 18;
    // Codes 2 (file not found) and 18 (no more files) just mean no match: the list comes back
    // empty and KILL raises its own error.
    if (names.empty() && !no_match) raise_error(run_error_of(first));
    return names;
}

void directory_call(uint8_t function, const std::string& path) {
    check_name(path);
    pc::Regs r = on_name(uint16_t(function << 8), path);
    CriticalCapture dos;
    raise_on_failure(dos.call(r));
}

}  // namespace

// Backslash, colon and dot pass, so paths are accepted; whether the path exists is left to DOS.
bool bad_file_name(const std::string& name, bool wildcards) {
    if (name.empty()) return true;
    for (char c : name) {
        // Unsigned, so that characters from 128 up do not count as control characters where char
        // is signed.
        uint8_t ch = static_cast<uint8_t>(c);
        if (ch < 32 || std::string("\"<>|+=;,[]/").find(c) != std::string::npos) return true;
        if (!wildcards && (c == '*' || c == '?')) return true;
    }
    return false;
}

void OPEN(FileMode mode, int number, const std::string& name, int record_length) {
    check_number(number);
    if (files[size_t(number)]) raise_error(err::FILE_ALREADY_OPEN);
    check_name(name);
    if (mode == FileMode::random && (record_length < 1 || record_length > MAX_RECORD_LENGTH))
        raise_error(err::ILLEGAL_FUNCTION);
    // Built aside and moved into the table as the last step, so an OPEN that fails leaves the
    // number free.
    OpenFile f{mode};
    f.record_length = record_length;
    CriticalCapture dos;
    switch (mode) {
    case FileMode::input: raise_on_failure(dos_open(dos, name, 0, f.handle)); break;
    case FileMode::output: f.handle = dos_create(dos, name); break;
    case FileMode::append:
    case FileMode::random:
        // Append needs read access too, because it inspects the last byte. A result of 0 skips
        // this branch; code 2 means the file is missing and is created.
        if (int16_t why = dos_open(dos, name, 2, f.handle)) {
            if (why == RC_DOS + 2) {
                f.handle = dos_create(dos, name);
            } else {
                // a read-only file opens for reading; its PUT then fails as DOS refuses the write
                bool read_only = why == RC_DOS + 5 && mode == FileMode::random;
                // The error raised is that of the first attempt, even when the read-only attempt
                // fails as well.
                if (!read_only || dos_open(dos, name, 0, f.handle) != 0) raise_error(run_error_of(why));
            }
        }
        break;
    }
    if (mode == FileMode::append) {
        uint32_t size = dos_seek(dos, f.handle, 2, 0);
        if (size > 0) {
            // Reading the last byte also brings the pointer back to the end. With 100 bytes: seek
            // to 99, read one, pointer at 100; if the byte was Ctrl-Z, back to 99 so that the next
            // PRINT overwrites it.
            dos_seek(dos, f.handle, 0, int32_t(size - 1));
            std::string last = dos_read(dos, f.handle, 1);
            if (!last.empty() && static_cast<uint8_t>(last[0]) == CTRL_Z) dos_seek(dos, f.handle, 0, int32_t(size - 1));
        }
    }
    if (mode == FileMode::random) f.buffer.assign(size_t(record_length), ' ');
    files[size_t(number)] = std::move(f);
}

void CLOSE(int number) {
    check_number(number);
    if (!files[size_t(number)]) return;
    uint16_t handle = files[size_t(number)]->handle;
    // The handle is copied out first, as reset destroys the entry. The number is free whatever DOS
    // answers to the close, whose result is ignored.
    files[size_t(number)].reset();
    CriticalCapture dos;
    dos_close(dos, handle);
}

void CLOSE_ALL() {
    for (int n = 1; n <= MAX_FILE_NUMBER; ++n) CLOSE(n);
}

int FREEFILE() {
    for (int n = 1; n <= MAX_FILE_NUMBER; ++n)
        if (!files[size_t(n)]) return n;
    return 0;
}

bool file_is_open(int number) { return number >= 1 && number <= MAX_FILE_NUMBER && files[size_t(number)]; }

// The reference stays good across GET and PUT, which change the same string in place, but not
// beyond CLOSE.
std::string& FIELD(int number) { return open_file(number, FileMode::random).buffer; }

void GET(int number, int32_t record) {
    OpenFile& f = open_file(number, FileMode::random);
    CriticalCapture dos;
    seek_record(dos, f, record);
    std::string got;
    // One read gives at most the transfer area, so a long record may take several.
    while (got.size() < size_t(f.record_length)) {
        std::string chunk = dos_read(dos, f.handle, uint16_t(size_t(f.record_length) - got.size()));
        if (chunk.empty()) break;
        got += chunk;
    }
    // A partly filled record counts as beyond the end too. With 128-byte records and a 200-byte
    // file, record 2 gets 72 bytes, then 56 zero bytes, and EOF turns true.
    f.short_get = got.size() < size_t(f.record_length);
    got.resize(size_t(f.record_length), '\0');
    f.buffer = got;
}

void PUT(int number, int32_t record) {
    OpenFile& f = open_file(number, FileMode::random);
    CriticalCapture dos;
    seek_record(dos, f, record);
    // The caller may have changed the length through FIELD; a wrong length would spill into the
    // next record or leave part of this one unwritten.
    f.buffer.resize(size_t(f.record_length), ' ');
    dos_write(dos, f.handle, f.buffer);
}

int32_t LOF(int number) {
    OpenFile& f = open_file(number);
    CriticalCapture dos;
    // A move by 0 from the current place only reports the position. It is restored afterwards
    // because sequential reads and writes go on from there.
    uint32_t here = dos_seek(dos, f.handle, 1, 0);
    uint32_t size = dos_seek(dos, f.handle, 2, 0);
    dos_seek(dos, f.handle, 0, int32_t(here));
    return int32_t(size);
}

bool FILE_EOF(int number) {
    OpenFile& f = open_file(number);
    if (f.mode == FileMode::input) {
        CriticalCapture dos;
        return input_at_end(dos, f);
    }
    if (f.mode == FileMode::random) return f.short_get;
    return true;
}

std::string LINE_INPUT_FILE(int number) {
    OpenFile& f = open_file(number, FileMode::input);
    CriticalCapture dos;
    if (input_at_end(dos, f)) raise_error(err::INPUT_PAST_END);
    std::string line;
    for (;;) {
        // Reached with nothing pending only after part of a line was taken: a last line without CR
        // LF is returned as it is.
        if (f.pending.empty() && !read_more(dos, f)) return line;
        size_t end = f.pending.find_first_of(std::string("\r\n\x1A", 3));
        if (end == std::string::npos) {
            line += f.pending;
            f.pending.clear();
            continue;
        }
        line += f.pending.substr(0, end);
        char stop = f.pending[end];
        if (stop == '\x1A') {
            f.pending.erase(0, end);  // the Ctrl-Z stays: it is the end of the file
            return line;
        }
        f.pending.erase(0, end + 1);
        if (stop == '\r') {
            // The CR may be the last character read so far. Without this read, an LF opening the
            // next chunk would pass for an empty line.
            if (f.pending.empty()) read_more(dos, f);
            if (!f.pending.empty() && f.pending[0] == '\n') f.pending.erase(0, 1);
        }
        return line;
    }
}

void PRINT_FILE(int number, const std::string& text, bool newline) {
    OpenFile& f = open_file(number, FileMode::output);
    CriticalCapture dos;
    dos_write(dos, f.handle, newline ? text + "\r\n" : text);
}

void KILL(const std::string& pattern) {
    check_name(pattern, true);
    CriticalCapture dos;
    // The whole list is gathered before the first deletion, so the search never runs over a
    // directory that is changing. A failure midway leaves the earlier files deleted.
    std::vector<std::string> names = matching_files(dos, pattern);
    if (names.empty()) raise_error(err::FILE_NOT_FOUND);
    for (const std::string& name : names) {
        pc::Regs r = on_name(0x4100, name);
        raise_on_failure(dos.call(r));
    }
}

void NAME(const std::string& from, const std::string& to) {
    check_name(from);
    check_name(to);
    // DOS refuses a rename onto an existing file as it refuses any access: say which it is
    CriticalCapture dos;
    uint16_t handle;
    // Only a successful open proves that the target exists; on any other answer the rename goes
    // ahead and DOS decides.
    if (dos_open(dos, to, 0, handle) == 0) {
        dos_close(dos, handle);
        raise_error(err::FILE_EXISTS);
    }
    // DOS takes the old name in DS:DX and the new one in ES:DI, so both must be in memory at once.
    put_name(dataseg::NAME2, to);
    pc::Regs r = on_name(0x5600, from);
    r.es = pc::DATA_SEGMENT;
    r.di = dataseg::NAME2;
    raise_on_failure(dos.call(r));
}

void CHDIR(const std::string& path) { directory_call(0x3B, path); }
void MKDIR(const std::string& path) { directory_call(0x39, path); }
void RMDIR(const std::string& path) { directory_call(0x3A, path); }

}  // namespace orvan
