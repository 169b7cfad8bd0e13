/*
 * Starts other programs and manages the DOS environment. SHELL runs a command through the command
 * interpreter and comes back with its exit code, while CHAIN replaces this program and hands over
 * the shared variables as a record. ENVIRON reads the whole environment block, changes its list of
 * strings and writes it back, and SHELL finds the interpreter through the same reader.
 */
#include "common/process.h"

#include <vector>

#include "common/basic.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "disklib/fileserv.h"
#include "pc/memory.h"
#include "pc/program.h"

namespace orvan {

namespace {

// The tail's " /C " takes four characters, leaving 122 for the command itself.
constexpr size_t TAIL_MAX = 126;

pc::Memory& mem() { return pc::memory(); }

// The environment block of this program: its NAME=VALUE strings, and what DOS keeps after the
// closing zero (the count word and the program's name), which must stay in place.
struct Environment {
    std::vector<std::string> entries;
    std::string trailer;
};

// The block is where this program's PSP says it is.
Environment read_environment() {
    Environment env;
    uint16_t segment = pc::environment_segment();
    size_t size = pc::environment_size();
    uint16_t off = 0;
    // An empty string, seen as a zero where an entry would start, ends the list.
    while (off < size && mem().read8(segment, off) != 0) {
        std::string entry = mem().read_asciiz(segment, off, size - off - 1);
        env.entries.push_back(entry);
        off = uint16_t(off + entry.size() + 1);
    }
    ++off;
    // The trailer is taken only when its count word is 1; otherwise it stays empty and is not
    // written back.
    if (size_t(off) + 2 < size && mem().read16(segment, off) == 1) {
        std::string name = mem().read_asciiz(segment, uint16_t(off + 2), size - off - 3);
        env.trailer = std::string("\x01\x00", 2) + name + '\0';
    }
    return env;
}

void write_environment(const Environment& env) {
    std::string block;
    // the strings, the zero byte that ends them (alone when there are none), then the trailer
    for (const std::string& e : env.entries) block += e + '\0';
    block += '\0';
    block += env.trailer;
    // Checked before the write, so an environment that would not fit leaves the old one whole. A=1
    // and B=2 need 4 + 4 + 1 bytes plus the trailer.
    if (block.size() > pc::environment_size()) raise_error(err::OUT_OF_MEMORY);
    mem().write(pc::environment_segment(), 0, block.data(), block.size());
}

std::string name_of(const std::string& entry) { return UCASE(entry.substr(0, entry.find('='))); }

}  // namespace

int SHELL(const std::string& line) {
    std::string comspec = ENVIRON_TEXT("COMSPEC");
    if (comspec.empty()) comspec = "C:\\COMMAND.COM";
    std::string tail = " /C " + line;
    if (tail.size() > TAIL_MAX) raise_error(err::ILLEGAL_FUNCTION);

    put_name(dataseg::NAME1, comspec);
    mem().write8(pc::DATA_SEGMENT, dataseg::EXEC_TAIL, uint8_t(tail.size()));
    mem().write(pc::DATA_SEGMENT, uint16_t(dataseg::EXEC_TAIL + 1), tail.data(), tail.size());
    // DOS expects a carriage return after the tail, and the count byte does not include it.
    mem().write8(pc::DATA_SEGMENT, uint16_t(dataseg::EXEC_TAIL + 1 + tail.size()), 0x0D);
    // the parameter block: the environment (0: this program's), the tail, the two FCBs of the PSP
    uint16_t b = dataseg::EXEC_BLOCK;
    mem().write16(pc::DATA_SEGMENT, b, 0);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 2), dataseg::EXEC_TAIL);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 4), pc::DATA_SEGMENT);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 6), 0x5C);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 8), pc::PSP_SEGMENT);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 10), 0x6C);
    mem().write16(pc::DATA_SEGMENT, uint16_t(b + 12), pc::PSP_SEGMENT);

    pc::Regs r;
    r.ax = 0x4B00;
    r.ds = pc::DATA_SEGMENT;
    r.dx = dataseg::NAME1;
    r.es = pc::DATA_SEGMENT;
    r.bx = b;
    CriticalCapture dos;
    raise_on_failure(dos.call(r));
    // Fetches the exit code of the child that has just ended; DOS gives it only once, so it is
    // read straight after the call.
    pc::Regs code;
    code.ax = 0x4D00;
    pc::intr(0x21, code);
    return code.al();
}

void CHAIN(const std::string& program) {
    std::string path = program;
    size_t base = path.find_last_of(":\\");
    std::string last = base == std::string::npos ? path : path.substr(base + 1);
    // Only the part after the last colon or backslash is searched for a dot: C:\APP.1\MENU becomes
    // C:\APP.1\MENU.EXE.
    if (last.find('.') == std::string::npos) path += ".EXE";
    if (bad_file_name(path)) raise_error(err::BAD_FILE_NAME);
    uint8_t why = pc::chain(path, "", encode_record(shared));
    // Reached only when the chain failed, as a successful one does not return here.
    raise_error(run_error_of(int16_t(RC_DOS + why)));
}

void ENVIRON(const std::string& entry) {
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) raise_error(err::ILLEGAL_FUNCTION);
    std::string name = name_of(entry);
    std::string value = entry.substr(eq + 1);
    Environment env = read_environment();
    std::vector<std::string> kept;
    for (const std::string& e : env.entries)
        if (name_of(e) != name) kept.push_back(e);
    // An empty value removes the variable: "TMP=" drops TMP. A changed variable moves to the end
    // of the list, its name in capitals.
    if (!value.empty()) kept.push_back(name + "=" + value);
    env.entries = kept;
    write_environment(env);
}

// A missing variable and an empty one both give "", which is why SHELL tests for empty before
// using its default.
std::string ENVIRON_TEXT(const std::string& name) {
    std::string wanted = UCASE(name);
    for (const std::string& e : read_environment().entries)
        if (name_of(e) == wanted && e.find('=') != std::string::npos) return e.substr(e.find('=') + 1);
    return "";
}

std::string COMMAND_LINE() { return pc::command_tail(); }

}  // namespace orvan
