// The PC's fixed registry of programs, the program stubs that name them on a drive, and the start
// of a program's host process.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pc/kernel.h"

namespace pc {

// Every name a stub may start: the kit's programs, COMMAND, the stand-ins, the PC's test programs.
const std::vector<std::string>& registered_names();
// The host executable of a registered program (upper or lower case name), or nullopt when the
// name is not registered. The file may be missing when the program is not built.
std::optional<std::string> program_executable(const std::string& name);
// The bytes of a stub: "ORVANPC-PROGRAM NAME\r\n".
std::string stub_text(const std::string& name);
// The registered program a file's bytes name, or nullopt when they are no valid stub.
std::optional<std::string> stub_program(const std::string& bytes);

// What a new program gets: its DOS path, command tail and environment block (NAME=VALUE\0...\0).
struct ProgramStart {
    std::string executable;  // host path
    std::string dos_path;    // "C:\KIT\START.EXE"
    std::string tail;        // without count byte and CR
    std::string env;         // environment block
};

// Writes a program's path, command tail and environment into its slot.
void write_slot(ProcessSlot& slot, const ProgramStart& p);

// The handle table of a program that has no parent to inherit from: CON on handles 0-2, and
// nothing attached (NUL) behind AUX and PRN on 3 and 4.
void set_default_handles(ProcessSlot& slot);

// Writes the program's slot at depth (path, tail, environment; the handles come from the
// caller's table) and starts its host process with the channel and state named in the host
// environment. Returns the host pid, or -1 when it cannot start.
//
// The program is killed when the process that started it ends, and it holds the machine's run
// lock open: lock_fd, the descriptor of the lock (from orvanpc), or by default the one this
// program inherited. So a machine runs until its last program has ended, and no longer.
int spawn_program(const ProgramStart& p, int depth, const std::string& state_dir, int console_fd, int lock_fd = -1);

// The environment block as NAME=VALUE strings, and back.
std::vector<std::string> env_entries(const std::string& block);
std::string env_block(const std::vector<std::string>& entries);

}  // namespace pc
