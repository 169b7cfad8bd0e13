// START: fills the parameter block and the shared variables from its command line and chains to
// the named program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace orvan {

// START's program-wide variables (the names are also the labels of its /STOP display).
struct StartVars {
    std::string COMMAND_TEXT;  // the command line, upper-cased and trimmed
    std::string CHN, OID, FTY, PTY;
    std::string MOD_ID;        // the module to reindex
    bool STOP = false;
    std::string BASE_NAME;     // CHN$ without drive and directories
};

extern StartVars start;

// START ends without chaining after a message; a batch file can tell it from a chain that ran.
constexpr int NOT_CHAINED = 1;

// options.cpp: the command line
void READ_COMMAND_TEXT(const std::string& command_line);
bool ASKS_FOR_USAGE();
void SHOW_USAGE_PAGES();
// What START writes into the block and the shared variables before reading its options.
void START_SETTINGS();
// The options of the command text, from the program word to /STOP.
void READ_OPTIONS();
// The value of option name ("/SEL="): from after its "=" up to the next "/" or the end of the
// command text; none when the option is absent.
std::optional<std::string> option_value(const std::string& name);
// Form type, program type and operator id into the block.
void STORE_TYPES();
// Every /@xxx="..." into the block.
void APPLY_AT_OPTIONS();

// launch.cpp: the main flow
void START_MAIN();
void FIND_BASE_NAME();
void SHOW_OPTIONS();
// The program: the start-up and the main flow under the error trap.
int start_main();

// network.cpp: the NetWare shell in multi-user mode: present (NET.DETECT), or START ends; then
// its settings for the program START chains to
void NETWORK_SETTINGS();
void NET_CAPTURE_END();                // DFh, sub-function 1: end the printer capture
void NET_EOJ();                        // D6h: end of job
void NET_ERRMODE(int16_t mode);        // DDh: set the error mode
void NET_LOCKMODE(int16_t mode);       // C6h: set the lock mode
void NET_REOPEN(int16_t value);        // E8h: set the FCB re-open mode

}  // namespace orvan
