// VERLIFT run as an operator runs it: `orvanpc run VERLIFT` with a key script on a machine that
// holds a release-2 installation (the program directory C:\ORVAN with its old programs and term
// files, data directories written by the fixture builder with the other release-2 files of a data
// set, their master files backed up), the kit's programs in C:\, and the release-3 diskette sets
// of the set maker with the Conversion set's diskette in A:.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/machine.h"

namespace verlift_test {

using testing_support::Outcome;
using testing_support::Screen;

// The keys of a run that goes through: the floppy drive A, a key at the introduction, "Y" at the
// confirmation.
extern const char* const FLOPPY_A;
extern const char* const INTRO_KEY;
extern const char* const CONFIRMED;
std::string through_confirmation();
// A key at the screen before the program diskettes.
extern const char* const READY_TO_MOUNT;
// The keys that end a run at the program diskettes once the conversion is done: a key at the
// screen before them, Escape at the request for the System set's first diskette.
extern const std::string STOP_AT_PROGRAMS;
// The request for diskette n of a set on row 25.
std::string diskette_request(const std::string& set, int n);

// A text as a key script types it: in quotes, its backslashes and quotes escaped.
std::string keys_of(const std::string& text);
// The column a text centred in the working box starts in: INT(40 - length / 2) + 2.
int centred(const std::string& text);
// Row `row` of the screen holds text from column `column` on, both counted in screen cells (the
// record's rows are UTF-8: the box's frame takes more than one byte a cell).
bool shows(const Screen& s, int row, int column, const std::string& text);

// machine.toml of the tests: the default with the Conversion diskette in A: and more added.
std::string machine_toml(const std::string& more = "", const std::string& diskette = "sets/CV/DISK1");
// The same with the first occurrence of one text replaced.
std::string replace_toml(const std::string& from, const std::string& to);

// The release-2 files of a data set besides those the fixture builder writes (AUDITR's): the
// operator file, printers, departments, the spot file and the indexes, control and log files
// that the conversion deletes, keeps or rebuilds.
extern const std::vector<std::string> OTHER_RELEASE2_FILES;
// The modules of the default data sets, and their master files.
extern const char* const MODULES;
extern const std::vector<std::string> MASTERS;

// A data folder (host path) as its conversion and re-indexing leave it, file by file, from its
// release-2 files (name -> bytes).
void expect_converted_folder(const std::map<std::string, std::string>& release2_files, const std::string& folder);
// The files of a host folder, name -> bytes (no subfolders).
std::map<std::string, std::string> folder_files(const std::string& folder);
// The DOS attributes the PC keeps for a host file ("0x80"), "none" without any.
std::string dos_attributes(const std::string& host_file);

// The files a program set brings into the program directory (set_folder: sets/GL, diskettes
// DISK1 ...): the PGMS files of its diskettes, with root the root files of its first diskette
// (the System set), each file whole again where it was split over two diskettes.
std::map<std::string, std::string> set_files(const std::string& set_folder, bool root);

// What a machine's state keeps once its run has ended: the cursor's row (1-25), DOS's current
// drive and the verify flag.
struct PcState {
    int cursor_row;
    char current_drive;
    bool verify;
};
PcState pc_state(const std::string& machine_folder);

class VerliftScenario : public ::testing::Test {
protected:
    explicit VerliftScenario(const std::string& toml = machine_toml()) : m(toml) {}
    void SetUp() override;

    // `orvanpc sets` into the machine folder's "sets", with these faults.
    void sets(const std::vector<std::string>& faults = {});
    // The program directory: the old menu program and programs, the term files.
    void program_directory(const std::string& dir = "C:\\ORVAN\\");
    // A data directory from a description (default MODULES), with the other release-2 files and
    // its master files backed up; its files' bytes are kept in release2[dir].
    void data_directory(const std::string& dir, const std::string& description = MODULES);
    // The program directory and data directories C:\ORVAN\DATA0 ... of this count.
    void installation(int data_dirs = 1);
    // The archive attribute of a file: set (changed since the last backup) or cleared.
    void archive(const std::string& dos_path, bool set) const;

    // Files by their DOS names, as the machine's (TestMachine), but a drive letter of `folders`
    // names that host folder: a network drive the programs map.
    std::string host(const std::string& dos_path) const;
    void write(const std::string& dos_path, const std::string& bytes) const;
    std::string read(const std::string& dos_path) const;
    std::vector<std::string> list(const std::string& dos_dir) const;
    std::map<char, std::string> folders;

    Outcome run(const std::string& keys, const std::string& line = "VERLIFT") const { return m.run(line, keys); }
    // The keys that load the program sets of these modules (module codes, "QX" first) from the
    // fixture's sets, each diskette put in when the request for it is on row 25, then the
    // Conversion set's first diskette that the start batch file asks for.
    std::string program_diskettes(const std::vector<std::string>& codes) const;
    // The keys of one set's diskettes (as program_diskettes), and of its diskette n.
    std::string set_diskettes(const std::string& code) const;
    std::string diskette_keys(const std::string& code, int n) const;
    // The diskettes of a set in the fixture's sets folder.
    int diskettes_of(const std::string& code) const;

    // The free bytes DOS reports for a drive (36h, through PCTEST in C:\KIT).
    double free_bytes(char drive);
    // The cursor's row (1-25) as the last run left it.
    int cursor_row() const;
    // The exec events of a run, in order, without "exec ".
    static std::vector<std::string> execs(const Outcome& o);

    // What a data directory holds after its conversion and re-indexing, file by file.
    void expect_converted(const std::string& dir) const;
    // A data directory as it was written: every release-2 file with its bytes, nothing more but
    // what `also` names.
    void expect_untouched(const std::string& dir, const std::vector<std::string>& also = {}) const;

    testing_support::TestMachine m;
    std::map<std::string, std::map<std::string, std::string>> release2;  // dir -> name -> bytes
};

// A NetWare server: volume SYS for the programs (SYS:\ORVAN), ARCHIVE without an ORVAN
// directory (N: cannot be mapped to it), VOL1 for the data sets. The tests write the volumes'
// files by the names the programs give them, through M: and N:.
class NetworkScenario : public VerliftScenario {
protected:
    NetworkScenario();
    void SetUp() override;
    // server.toml with these lines in its [rights].
    void server(const std::string& rights);
    // The program directory M:\ORVAN\ and the data sets N:\ORVAN\DATA0\ and DATA1\.
    void programs() { program_directory("M:\\ORVAN\\"); }
    void data_sets();
};

}  // namespace verlift_test
