// DISKTEST: a test program of the disk library. It runs the shared start-up, then each command of
// its command tail (commands separated by " + ") through the library's services as the kit's
// programs call them, names ending with a zero byte, and prints one line per command:
//
//   OPEN mode NAME            FILE.OPEN (access 2 with mode 2, else 0)     "OPEN result handle"
//                             (a handle it opened is closed again)
//   READ NAME                 FILE.OPEN mode 0, FILE.IO read of 128 bytes   "READ open io count text"
//                             (the text only when the read succeeded)
//   WRITE NAME text           FILE.OPEN mode 2, FILE.IO write of text       "WRITE open io count"
//   DELETE NAME               FILE.DELETE                                   "DELETE result"
//   EXISTS NAME               PATH.EXISTS                                   "EXISTS result"
//   LIST PATTERN              FIND.FIRST and FIND.NEXT, with a PATH.EXISTS of the pattern before
//                             each FIND.NEXT                                "LIST name name ..."
//   LABEL D                   LABEL.READ                                    "LABEL rc label"
//   FREE D                    DISK.FREE                                     "FREE free total"
//   MAP D PATH                NET.MAP                                       "MAP rc"
//   RIGHTS PATH               NET.RIGHTS                                    "RIGHTS mask"
//   VOLINFO D                 NET.VOLINFO                                   "VOLINFO volume freedir"
//   VOLUMES                   NET.VOLUMES                                   "VOLUMES count name ..."
//   DEVERR iorc               the device-error report of IORC
//   LOADFAIL rc iorc [SPACE|DIRENT]   the load-failure report of RC and IORC, with SPACE.SHORT or
//                             DIRENT.SHORT set
//   BOX                       BOX.OPEN
//   LOADSET SRC DEST m [WORD ...]   LOAD.SET of the pattern SRC ("-" for none) into DEST for module
//                             m of the module table (its name the set's name), the buffer 15360,
//                             FLOPPY$ the drive of SRC, PGM.DIR$ DEST with a "\" after it; then, as the callers
//                             do, the load-failure report when RC is not 0. Words: DISKIN, PGMS,
//                             HICAP (the flags), MU (multi-user), KEEP (KEEP.ATTR), BUF=n
//                             (SET.BUFSIZE), PGM=DIR (PGM.DIR$). Row 20 shows "LOADSET rc iorc
//                             diskno" after the results before it
//   NEXTDISK D: m [n [DISKIN]]  NEXT.DISK of the set of module m with DISK.NO n (default 0); row
//                             20 shows "NEXTDISK rc diskno [PART.FROM$] [PART.TO$]" after the
//                             results before it. PART.TO$ is kept from the NEXTDISK before
//
// An unknown command prints "DISKTEST: unknown command WORD" and ends the program with
// errorlevel 1.
#include <sstream>
#include <string>
#include <vector>

#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/rtext.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskerr.h"
#include "disklib/diskid.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "disklib/fileutil.h"
#include "disklib/module_table.h"
#include "disklib/setload.h"
#include "disklib/workbox.h"
#include "pc/program.h"

namespace orvan {

namespace {

std::vector<std::string> words_of(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string word(const std::vector<std::string>& words, size_t n) { return n < words.size() ? words[n] : ""; }
int16_t number(const std::vector<std::string>& words, size_t n) { return int16_t(VAL(word(words, n))); }
std::string n(long v) { return std::to_string(v); }

int16_t open_file(int16_t mode, const std::string& name, int16_t& handle) {
    std::string dos_name = name + '\0';
    int16_t access = mode == 2 ? 2 : 0, attribute = 0, result = 0;
    FILE_OPEN(mode, dos_name, access, attribute, handle, result);
    return result;
}

void close_file(int16_t handle) {
    std::string none;
    int16_t mode = 0, access = 0, attribute = 0, result = 0;
    FILE_OPEN(mode, none, access, attribute, handle, result);
}

// FILE.IO with buffer in the data segment's transfer area (put there before a write, taken from
// there after a read).
int16_t transfer(int16_t handle, int16_t operation, std::string& buffer, int16_t& count) {
    pc::Memory& mem = pc::memory();
    mem.write(pc::DATA_SEGMENT, dataseg::TRANSFER, buffer.data(), buffer.size());
    int16_t segment = -1, offset = int16_t(dataseg::TRANSFER), result = 0;
    int32_t position = 0;
    FILE_IO(handle, operation, position, segment, offset, count, result);
    mem.read(pc::DATA_SEGMENT, dataseg::TRANSFER, buffer.data(), buffer.size());
    return result;
}

// The set-copy request of module m's set: its name, and the floppy drive of the pattern.
void set_request(const std::string& pattern, int16_t m) {
    disk.SET_SRC = pattern == "-" ? "" : pattern;
    disk.FLOPPY = UCASE(pattern.substr(0, 2));
    disk.SRC = disk.FLOPPY;
    disk.SET_MOD = m;
    disk.SET_NAME = m >= 0 && m < MODULE_ROWS ? std::string(MODULE_TABLE[m].MOD_NAME) : "";
}

bool has_word(const std::vector<std::string>& words, const std::string& w) {
    for (size_t i = 1; i < words.size(); ++i)
        if (UCASE(words[i]) == w) return true;
    return false;
}

// The value of a word NAME=value, "" when there is none.
std::string value_of(const std::vector<std::string>& words, const std::string& name) {
    for (size_t i = 1; i < words.size(); ++i)
        if (UCASE(words[i]).rfind(name + "=", 0) == 0) return words[i].substr(name.size() + 1);
    return "";
}

std::string results;  // row 20: the results of the loads and diskette requests so far

// A result on row 20, after those before it.
void show_result(const std::string& result) {
    results += (results.empty() ? "" : "  ") + result;
    screen_colours();
    LINE_SHOW(20, results);
}

void load_set(const std::vector<std::string>& w) {
    set_request(word(w, 1), number(w, 3));
    disk.SET_DEST = word(w, 2);
    disk.SET_BUFSIZE = value_of(w, "BUF").empty() ? 15360 : int16_t(VAL(value_of(w, "BUF")));
    disk.PGM_DIR = value_of(w, "PGM").empty() ? word(w, 2) + "\\" : value_of(w, "PGM");
    disk.DISK_IN = has_word(w, "DISKIN") ? TRUE : FALSE;
    disk.PGMS_PASS = has_word(w, "PGMS") ? TRUE : FALSE;
    disk.SET_HICAP = has_word(w, "HICAP") ? TRUE : FALSE;
    disk.KEEP_ATTR = has_word(w, "KEEP") ? TRUE : FALSE;
    lib.MU = has_word(w, "MU") ? 1 : 0;
    LOAD_SET();
    disk.PGMS_PASS = FALSE;
    show_result("LOADSET " + n(lib.RC) + " " + n(lib.IORC) + " " + n(disk.DISK_NO));
    if (lib.RC != 0) LOAD_FAILURE_REPORT();
}

void run_command(const std::vector<std::string>& w) {
    std::string verb = UCASE(word(w, 0));
    if (verb == "OPEN") {
        int16_t handle = 0, result = open_file(number(w, 1), word(w, 2), handle);
        PRINT_LINE("OPEN " + n(result) + " " + n(handle));
        if (result == 0) close_file(handle);
    } else if (verb == "READ") {
        int16_t handle = 0, io = -1, count = 128;
        std::string buffer(128, '\0');
        int16_t opened = open_file(0, word(w, 1), handle);
        if (opened == 0) {
            io = transfer(handle, 0, buffer, count);
            close_file(handle);
        }
        std::string text = io == 0 ? " " + buffer.substr(0, size_t(count)) : "";
        PRINT_LINE("READ " + n(opened) + " " + n(io) + " " + n(count) + text);
    } else if (verb == "WRITE") {
        int16_t handle = 0, io = -1;
        std::string text = word(w, 2);
        int16_t count = int16_t(text.size());
        int16_t opened = open_file(2, word(w, 1), handle);
        if (opened == 0) {
            io = transfer(handle, 1, text, count);
            close_file(handle);
        }
        PRINT_LINE("WRITE " + n(opened) + " " + n(io) + " " + n(count));
    } else if (verb == "DELETE" || verb == "EXISTS") {
        std::string name = word(w, 1) + '\0';
        int16_t result = 0;
        if (verb == "DELETE") FILE_DELETE(name, result);
        else PATH_EXISTS(name, result);
        PRINT_LINE(verb + " " + n(result));
    } else if (verb == "LIST") {
        std::string line = "LIST";
        lib.FILE_NAME = word(w, 1);
        for (FIND_FIRST(); disk.FIND_FAIL == 0; FIND_NEXT()) {
            line += " " + lib.FILE_NAME;
            std::string pattern = word(w, 1) + '\0';
            int16_t result = 0;
            PATH_EXISTS(pattern, result);
        }
        PRINT_LINE(line);
    } else if (verb == "LABEL") {
        lib.TEXT = word(w, 1);
        LABEL_READ();
        PRINT_LINE("LABEL " + n(lib.RC) + " " + disk.LABEL);
    } else if (verb == "FREE") {
        lib.TEXT = word(w, 1);
        DISK_FREE();
        PRINT_LINE("FREE " + n(long(disk.FREE_BYTES)) + " " + n(long(disk.TOTAL_BYTES)));
    } else if (verb == "MAP") {
        disk.MAP_DRIVE = word(w, 1);
        disk.MAP_PATH = word(w, 2);
        NET_MAP();
        PRINT_LINE("MAP " + n(lib.RC));
    } else if (verb == "RIGHTS") {
        lib.TEXT = word(w, 1);
        NET_RIGHTS();
        PRINT_LINE("RIGHTS " + n(disk.SCRATCH));
    } else if (verb == "VOLINFO") {
        lib.TEXT = word(w, 1);
        NET_VOLINFO();
        PRINT_LINE("VOLINFO " + disk.NET_VOLUME + " " + n(disk.NET_FREEDIR));
    } else if (verb == "VOLUMES") {
        NET_VOLUMES();
        std::string line = "VOLUMES " + n(disk.VOL_COUNT);
        for (int i = 0; i < disk.VOL_COUNT; ++i) line += " " + disk.VOL_NAME[size_t(i)];
        PRINT_LINE(line);
    } else if (verb == "DEVERR") {
        lib.IORC = number(w, 1);
        DEVICE_ERROR_REPORT();
    } else if (verb == "LOADFAIL") {
        lib.RC = number(w, 1);
        lib.IORC = number(w, 2);
        disk.SPACE_SHORT = UCASE(word(w, 3)) == "SPACE" ? TRUE : FALSE;
        disk.DIRENT_SHORT = UCASE(word(w, 3)) == "DIRENT" ? TRUE : FALSE;
        LOAD_FAILURE_REPORT();
    } else if (verb == "BOX") {
        BOX_OPEN();
    } else if (verb == "LOADSET") {
        load_set(w);
    } else if (verb == "NEXTDISK") {
        set_request(word(w, 1), number(w, 2));
        disk.DISK_NO = number(w, 3);
        disk.DISK_IN = has_word(w, "DISKIN") ? TRUE : FALSE;
        NEXT_DISK();
        show_result("NEXTDISK " + n(lib.RC) + " " + n(disk.DISK_NO) + " [" + disk.PART_FROM + "] [" + disk.PART_TO + "]");
    } else {
        PRINT_LINE("DISKTEST: unknown command " + word(w, 0));
        END(1);
    }
}

void disktest() {
    STARTUP();
    screen_colours();
    std::string tail = pc::command_tail();
    for (size_t at = 0; at <= tail.size();) {
        size_t plus = tail.find(" + ", at);
        std::string command = tail.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        std::vector<std::string> w = words_of(command);
        if (!w.empty()) run_command(w);
        if (plus == std::string::npos) break;
        at = plus + 3;
    }
    END();
}

int disktest_main() { return run_trapped(disktest, end_after_error); }

}  // namespace

}  // namespace orvan

int main(int argc, char** argv) { return pc::run_program(argc, argv, orvan::disktest_main); }
