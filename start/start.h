// START: fills the parameter block and the shared variables from its command line and chains to
// the named program.
#pragma once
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

// options.cpp: the command line
void READ_COMMAND_TEXT(const std::string& command_line);
bool ASKS_FOR_USAGE();
void SHOW_USAGE_PAGES();
// What START writes into the block and the shared variables before reading its options.
void START_SETTINGS();
// Steps 1-15 of the option reading.
void READ_OPTIONS();
// The value of option name ("/SEL="): from after its "=" up to the next "/" or the end of the
// command text; none when the option is absent.
std::optional<std::string> option_value(const std::string& name);
// Step 16: form type, program type and operator id into the block.
void STORE_TYPES();
// Step 17: every /@xxx="..." into the block.
void APPLY_AT_OPTIONS();

// launch.cpp: the main flow
void START_MAIN();
void FIND_BASE_NAME();
void SHOW_OPTIONS();
void NETWORK_SETTINGS();

int start_main();

}  // namespace orvan
