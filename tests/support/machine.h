// A machine folder for a test, in a temporary folder: machine.toml, the files, diskettes and
// program stubs put on it, and two ways to run it: `orvanpc run` with a key script, as an
// operator runs it (run, session), or booted and attached in this process (boot_here).
//
//     TestMachine m(config_with("", "", "\n[rb4]\ninterrupt = 124\n"));
//     m.stubs("C:\\", {"COMMAND", "VERLIFT"});
//     m.write("C:\\ORVAN\\DATA0\\GLMASTER.DAT", bytes);
//     m.diskette("diskettes/conv1", {.label = "CONV1", .files = {{"223.ARC", arc}}});
//     Outcome out = m.run("VERLIFT", "{insert A: diskettes/conv1} ENTER {expect 10 \"Done\"}");
//     EXPECT_EQ(out.status, 0) << out;
//     EXPECT_TRUE(out.last().shows(10, 5, "Done"));
//     EXPECT_EQ(m.read("C:\\ORVAN\\DATA0\\GLMASTER.DAT"), converted);
#pragma once
#include <map>
#include <string>
#include <vector>

#include "pc/config.h"
#include "pc/machine.h"
#include "tests/support/harness.h"
#include "tests/support/records.h"

namespace testing_support {

// The default machine.toml (as `orvanpc new` writes it) with one text replaced, its first occurrence
// (nothing replaced when from is empty), and more added at its end.
std::string config_with(const std::string& from, const std::string& to, const std::string& more = "");

// A diskette folder's contents and its .diskette.toml.
struct Diskette {
    std::string label;                         // none when empty
    std::string type;                          // the drive's type when empty ("360K", "1.2M", ...)
    bool write_protected = false;
    std::vector<std::string> damaged;          // names of files that give read errors
    std::map<std::string, std::string> files;  // "SUB/X.TXT" -> bytes
};

class TestMachine {
public:
    // machine.toml as given, or the default of `orvanpc new`; drive C: on drives/C.
    explicit TestMachine(const std::string& toml = "");
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;

    std::string folder() const { return folder_; }
    std::string drive_c() const { return folder_ + "/drives/C"; }
    std::string path(const std::string& rel) const { return folder_ + "/" + rel; }
    void write_toml(const std::string& toml);

    // Files by their DOS names: "C:\ORVAN\X.DAT", "\ORVAN\X.DAT" or "ORVAN\X.DAT" on C:; the hard
    // disk X: is the folder drives/X.
    std::string host(const std::string& dos_path) const;
    void write(const std::string& dos_path, const std::string& bytes) const;  // makes the folders
    std::string read(const std::string& dos_path) const;
    bool exists(const std::string& dos_path) const;
    // The names in a folder, sorted.
    std::vector<std::string> list(const std::string& dos_dir) const;
    // The file's date and time as DOS shows them (the PC's local time).
    void set_time(const std::string& dos_path, int year, int month, int day, int hour, int minute) const;
    // A batch file of these lines, each ended by CR LF.
    void batch(const std::string& dos_path, const std::vector<std::string>& lines) const;
    // A stub at dos_path that starts the registered program.
    void stub(const std::string& dos_path, const std::string& program) const;
    // Stubs NAME.EXE (COMMAND.COM for COMMAND) in a folder, as `orvanpc stubs` writes them.
    void stubs(const std::string& dos_dir, const std::vector<std::string>& programs) const;
    // A diskette folder at rel (below the machine folder, "diskettes/kit"); gives rel back, for
    // machine.toml and {insert A: rel}.
    std::string diskette(const std::string& rel, const Diskette& d) const;

    // From now on the PC runs as if these registered programs were not built: orvanpc runs from a
    // folder of the build's programs without them (none given: the build's own folder).
    void unbuilt(const std::vector<std::string>& programs);

    // `orvanpc run` of a DOS command line with a key script (the text of one), recording screens
    // and events; options go before the line ("--pngs", dir).
    Outcome run(const std::string& line, const std::string& keys = "",
                const std::vector<std::string>& options = {}) const;
    // `orvanpc run` of the interactive prompt, driven by the key script.
    Outcome session(const std::string& keys) const;
    // Any other orvanpc command on this machine: {"screen", "--attrs"}.
    RunResult orvanpc(const std::vector<std::string>& args) const;
    // A file beside the machine folder (where the runs keep their key script and records).
    std::string beside(const std::string& name) const { return dir_ / name; }

    // Boots and attaches this process as the outermost program; returns the local console (owned
    // by the machine).
    pc::LocalConsole& boot_here();

private:
    Outcome run_with(std::vector<std::string> args, const std::string& keys) const;

    TempDir dir_;
    std::string folder_;
    std::string bin_ = bin_dir();
    bool attached_ = false;
};

// A key script that types each line and presses Enter after it.
std::string typed(const std::vector<std::string>& lines);

// The attached machine's screen as an operator reads it: 25 rows, trailing blanks removed.
std::vector<std::string> screen_rows();

}  // namespace testing_support
