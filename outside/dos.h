// The stand-ins' way to DOS: one small function per int 21h call they make, and the few things
// several of them build on those calls (whole files, text on standard output, the current
// directory, resident memory). Names and buffers go through fixed areas of the program's own data
// segment, as a DOS program keeps them; a name too long for DOS is refused before any call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace dos {

// Areas of the data segment (offsets in pc::DATA_SEGMENT).
constexpr uint16_t NAME_1 = 0x0000;       // first ASCIIZ path (256 bytes)
constexpr uint16_t NAME_2 = 0x0100;       // second ASCIIZ path (256 bytes)
constexpr uint16_t DTA = 0x0200;          // disk transfer area of the finds (128 bytes)
constexpr uint16_t EXEC_BLOCK = 0x0280;   // 4Bh parameter block (14 bytes)
constexpr uint16_t EXEC_FCB_1 = 0x02A0;   // 37 bytes
constexpr uint16_t EXEC_FCB_2 = 0x02D0;   // 37 bytes
constexpr uint16_t EXEC_TAIL = 0x0300;    // count byte, text, CR (128 bytes)
constexpr uint16_t LINE_INPUT = 0x0380;   // 0Ah buffer: max, count, text (130 bytes)
constexpr uint16_t TEXT_BUFFER = 0x0400;  // text and files written in pieces (3 KiB)
constexpr uint16_t TEXT_SIZE = 0x0C00;
constexpr uint16_t COPY_BUFFER = 0x1000;  // file transfers (32 KiB)
constexpr uint16_t COPY_SIZE = 0x8000;

constexpr uint16_t STDIN = 0, STDOUT = 1, STDERR = 2;

// Open modes of 3Dh.
constexpr uint8_t FOR_READ = 0, FOR_WRITE = 1, FOR_READ_WRITE = 2;

// Attributes a find asks for.
constexpr uint16_t FILES = 0x00, WITH_DIRECTORIES = 0x10, VOLUME_LABEL = 0x08;

// Every call gives back DOS's error code: 0 when it succeeded.
using Error = uint16_t;
constexpr Error FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, INVALID_DRIVE = 15;
// A device error the operator (or the program's int 24h handler) answered with Fail.
constexpr Error FAILED = 83;
// Not DOS's own: a write that did not fit (DOS writes what fits and says how much).
constexpr Error DISK_FULL = 39;

// A short text for an error code, for the stand-ins' messages ("file not found").
std::string error_text(Error code);

Error open(const std::string& path, uint8_t mode, uint16_t& handle);
Error create(const std::string& path, uint16_t& handle);
void close(uint16_t handle);
// Transfers through the data segment at offset `at`.
Error read(uint16_t handle, uint16_t at, uint16_t n, uint16_t& done);
Error write(uint16_t handle, uint16_t at, uint16_t n, uint16_t& done);
// whence: 0 start, 1 current, 2 end.
Error seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& position);
bool is_device(uint16_t handle);
// True when standard input is a file that has been read to its end.
bool input_ended();
Error get_file_time(uint16_t handle, uint16_t& time, uint16_t& date);
Error set_file_time(uint16_t handle, uint16_t time, uint16_t date);
Error duplicate(uint16_t handle, uint16_t& copy);
Error force_duplicate(uint16_t handle, uint16_t target);

// All of bytes to an open handle, through the text buffer; DISK_FULL when not all of them fitted.
Error write_all(uint16_t handle, const std::string& bytes);
// Text on standard output (handle 1), so that a ">NUL" on the command line silences it.
void print(const std::string& text);
void println(const std::string& text);

// The whole file into out.
Error read_file(const std::string& name, std::string& out);
// Creates (or replaces) the file with these bytes. A file that cannot be written whole is removed
// again, so that no half-written file is left behind.
Error write_file(const std::string& name, const std::string& bytes);

Error remove(const std::string& path);
Error rename(const std::string& from, const std::string& to);
Error get_attributes(const std::string& path, uint16_t& attributes);
// True when a file (or directory) of that name exists.
bool exists(const std::string& path);
Error make_dir(const std::string& path);
Error remove_dir(const std::string& path);
Error change_dir(const std::string& path);
// The current directory of drive (0 = A:) without drive and leading backslash ("KIT\OLD").
Error current_dir(int drive, std::string& out);
// The current directory of the current drive as "C:\ORVAN" ("C:\" at the root).
std::string current_directory();

int current_drive();  // 0 = A:
// Selects the drive; false when DOS did not take it.
bool select_drive(int drive);

struct FreeSpace {
    uint16_t sectors_per_cluster = 0, free_clusters = 0, bytes_per_sector = 0, total_clusters = 0;
    uint32_t free_bytes() const { return uint32_t(sectors_per_cluster) * bytes_per_sector * free_clusters; }
};
Error disk_free(int drive, FreeSpace& out);

// An entry as a find reports it in the transfer area.
struct Found {
    std::string name;  // "NAME.EXT"
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
};
Error find_first(const std::string& pattern, uint16_t attributes, Found& out);
Error find_next(Found& out);
// The names of the plain files a pattern finds ("*.OLD"), in the directory's order.
std::vector<std::string> find_files(const std::string& pattern);

// 4Bh AL=00h: runs the program at path with the command tail (without count byte and CR) and
// the two parsed file control blocks (37 bytes each, at most).
Error exec(const std::string& path, const std::string& tail, const std::string& fcb1, const std::string& fcb2);
uint8_t child_return_code();

struct Date {
    uint16_t year = 1980;
    uint8_t month = 1, day = 1, weekday = 0;
};
struct Time {
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
Date today();
Time now();
// The PC's clock set (2Bh, 2Dh); false when DOS refused the date or time.
bool set_date(const Date& d);
bool set_time(const Time& t);

// Console through standard input: a key without echo (after flushing typed-ahead keys when asked),
// and DOS's buffered line input of at most max characters, with template_line as the template
// that DOS's editing keys (F1, F3, ...) copy from.
uint8_t read_key(bool flush_first);
std::string read_line(uint8_t max, bool flush_first, const std::string& template_line = "");

// Memory and vectors: a block of memory (48h), its segment or 0 when there is not enough; an
// interrupt vector set (25h) and read (35h).
uint16_t allocate(uint16_t paragraphs);
void set_vector(uint8_t n, pc::FarPtr p);
pc::FarPtr get_vector(uint8_t n);
// Frees a block of memory (49h), and with a resident block every resident block above it.
Error free_memory(uint16_t segment);
// Ends the program and keeps `paragraphs` of its memory resident (31h); does not return.
[[noreturn]] void stay_resident(uint16_t paragraphs, uint8_t code);

}  // namespace dos
