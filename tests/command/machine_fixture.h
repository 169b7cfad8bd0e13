// A machine for COMMAND's scenarios: drive C: with PCTEST in C:\KIT, files written and read by
// their DOS names, and runs through `orvanpc run` with key scripts, screen and event records.
#pragma once
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace command_tests {

struct Outcome {
    int status = -1;
    std::string err;
    std::string screen;               // the last screen: 25 rows joined by "\n", trailing blanks gone
    std::vector<std::string> events;  // the event record's lines
    std::vector<std::string> execs;   // the "exec ..." events alone
    bool shows(const std::string& text) const { return screen.find(text) != std::string::npos; }
    // The row (1-25) whose text is exactly this, or 0.
    int row_of(const std::string& text) const;
};

class DosMachine {
public:
    explicit DosMachine(const std::string& extra_toml = "");

    // Files by DOS name on C: ("C:\ORVAN\DATA0\X.DAT" or "ORVAN\DATA0\X.DAT"), or on D: when
    // the machine has one (its folder is drives/D).
    std::string host(const std::string& dos_path) const;
    void write(const std::string& dos_path, const std::string& bytes) const;
    std::string read(const std::string& dos_path) const;
    bool exists(const std::string& dos_path) const;
    // The names in a folder of C:, sorted.
    std::vector<std::string> list(const std::string& dos_dir) const;
    // The file's date and time as DOS shows them (the PC's local time).
    void set_time(const std::string& dos_path, int year, int month, int day, int hour, int minute) const;
    // A stub at dos_path that starts the registered program.
    void stub(const std::string& dos_path, const std::string& program) const;
    // A batch file written as lines ended by CR LF.
    void batch(const std::string& dos_path, const std::vector<std::string>& lines) const;

    // COMMAND /C line; keys (a key script) when it waits for some.
    Outcome run(const std::string& line, const std::string& keys = "") const;
    // The interactive prompt driven by a key script.
    Outcome session(const std::string& keys) const;

    std::string folder() const { return machine_.folder(); }

private:
    Outcome run_args(std::vector<std::string> args, const std::string& keys) const;
    testing_support::TestMachine machine_;
};

// A key script that types each line and presses Enter after it.
std::string typed(const std::vector<std::string>& lines);

}  // namespace command_tests
