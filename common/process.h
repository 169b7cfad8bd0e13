// The run time's statements about programs: SHELL, CHAIN, the environment and the command line.
#pragma once
#include <string>

namespace orvan {

// SHELL line: runs line through the command interpreter (COMSPEC with "/C line") and waits for it;
// gives its exit code. Without COMSPEC, C:\COMMAND.COM. A line longer than a command tail can hold
// raises 5 rather than running a cut command.
int SHELL(const std::string& line);

// CHAIN program: replaces this program by program (".EXE" when the name has no extension),
// handing over the hand-over record of the shared variables. Returns only by raising the
// run-time error of why the program could not be started.
[[noreturn]] void CHAIN(const std::string& program);

// ENVIRON "NAME=VALUE": sets, or with an empty value removes, a variable of this program's
// environment, which its child programs inherit. No room left raises 7; no "=" raises 5.
void ENVIRON(const std::string& entry);
// ENVIRON$(name): the value, "" when the variable is not set.
std::string ENVIRON_TEXT(const std::string& name);

// The command line as typed after the program name.
std::string COMMAND_LINE();

}  // namespace orvan
