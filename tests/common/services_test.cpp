// The NetWare and file-number routines of the run-time extension, and SHELL and CHAIN as far as
// they can run inside a test.
#include "common/files.h"
#include "common/process.h"
#include "common/rtext.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "pc/process/programs.h"
#include "tests/common/library_fixture.h"

using namespace orvan;
using library_test::LibraryTest;

namespace {

class PlainDos : public LibraryTest {};

class WithShell : public LibraryTest {
protected:
    WithShell() : LibraryTest(library_test::machine_with("\n[netware]\nshell = true\n")) {}
};

std::vector<std::string> netware_events(const pc::LocalConsole& c) {
    std::vector<std::string> out;
    for (const std::string& e : c.events)
        if (e.rfind("netware", 0) == 0) out.push_back(e);
    return out;
}

}  // namespace

TEST_F(WithShell, NetworkLocksAroundADataFile) {
    // The routines set their arguments in place, so each needs a variable of its own. status
    // starts at 5 to show that NET_LOCK writes the 0.
    int16_t lock = TRUE, unlock_flag = FALSE, multi_user = 1, lock_word = 0, status = 5, second = 0;
    std::string record_name, file_name = "ORVAN.DAT";
    shared.DATADRV = "N:\\DATA\\";
    // NET_LOCK joins DATADRV and the file name into the record name, logs it, then locks the
    // logged set; lock_word becomes 1 and NET_UNLOCK sets it back to 0.
    NET_LOCK(lock, multi_user, lock_word, record_name, file_name, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(record_name, "N:\\DATA\\ORVAN.DAT");
    EXPECT_EQ(lock_word, 1);
    NET_UNLOCK(multi_user, lock_word, file_name, record_name, second);
    EXPECT_EQ(lock_word, 0);
    // FALSE as the first argument does not release anything: the last two expected events are
    // again a log and a lock.
    NET_LOCK(unlock_flag, multi_user, lock_word, record_name, file_name, status);
    std::vector<std::string> calls = netware_events(*console);
    EXPECT_EQ(calls, std::vector<std::string>({"netware log-record N:\\DATA\\ORVAN.DAT", "netware lock-records",
                                               "netware release-records",
                                               "netware log-record N:\\DATA\\ORVAN.DAT", "netware lock-records"}));
    // single user: no call at all
    console->events.clear();
    int16_t single = 0;
    status = 9;
    NET_LOCK(lock, single, lock_word, record_name, file_name, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(netware_events(*console).empty());
}

TEST_F(WithShell, EachDataDirectoryIsLockedUnderItsOwnName) {
    int16_t lock = TRUE, multi_user = 1, lock_word = 0, status = 5, second = 0;
    std::string record_name, file_name = "ORVAN.DAT";
    for (std::string dir : {"N:\\DATA1\\", "N:\\DATA2\\"}) {
        // DATADRV changes between the rounds while the variables stay the same, so the record name
        // must be built anew at each lock. The name left from the first round would lock the file
        // of the other directory.
        shared.DATADRV = dir;
        NET_LOCK(lock, multi_user, lock_word, record_name, file_name, status);
        EXPECT_EQ(record_name, dir + "ORVAN.DAT");
        NET_UNLOCK(multi_user, lock_word, file_name, record_name, second);
    }
    // every lock given back as a whole set, so no directory stays locked for another workstation
    std::vector<std::string> calls = netware_events(*console);
    EXPECT_EQ(calls, std::vector<std::string>({"netware log-record N:\\DATA1\\ORVAN.DAT", "netware lock-records",
                                               "netware release-records",
                                               "netware log-record N:\\DATA2\\ORVAN.DAT", "netware lock-records",
                                               "netware release-records"}));
}

TEST_F(PlainDos, FreeFileNumbersAndFilePreparation) {
    int16_t number = 1, status = 9;
    FILE_FREENUM(number, status);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(status, 0);
    OPEN(FileMode::random, 1, "ORVAN.DAT", 320);
    // The argument carries a number in and the result out: 1 comes back as 1 while it is free and
    // as 2 once file 1 is open. A number above MAX_FILE_NUMBER gives a non-zero status.
    number = 1;
    FILE_FREENUM(number, status);
    EXPECT_EQ(number, 2);
    number = MAX_FILE_NUMBER + 1;
    FILE_FREENUM(number, status);
    EXPECT_NE(status, 0);
    // The length 12 takes in the nine characters of the name, two blanks and the zero byte;
    // FILE_PREPARE strips the blanks and the zero and puts the rest in capitals, changing name
    // itself.
    std::string name = std::string("orvan.dat  \0", 12), result, id = "999";
    FILE_PREPARE(name, result, id);
    EXPECT_EQ(name, "ORVAN.DAT");
}

TEST_F(PlainDos, ChainToAProgramThatIsNotThereRaisesItsError) {
    auto error_of = [](const std::string& program) -> int16_t {
        try {
            CHAIN(program);
        } catch (const RunError& e) {
            return e.number;
        }
    };
    EXPECT_EQ(error_of("NOSUCH"), err::FILE_NOT_FOUND);
    EXPECT_EQ(error_of("C:\\NODIR\\PROG"), err::PATH_NOT_FOUND);
    EXPECT_EQ(error_of("PROG/X"), err::BAD_FILE_NAME);
    // The program is named without its extension below. A TEXT.EXE that is there but is no program
    // raises the same number as a missing one.
    testing_support::write_file(host("TEXT.EXE"), "not a program\r\n");
    EXPECT_EQ(error_of("TEXT"), err::FILE_NOT_FOUND);
}

TEST_F(PlainDos, ShellRunsTheLineThroughTheCommandInterpreter) {
    testing_support::write_file(host("COMMAND.COM"), pc::stub_text("COMMAND"));
    testing_support::write_file(host("PRIMER.EXE"), pc::stub_text("PRIMER"));
    ENVIRON("COMSPEC=C:\\COMMAND.COM");
    EXPECT_EQ(SHELL("PRIMER"), 0);
    EXPECT_EQ(console->events.at(0), "exec C:\\COMMAND.COM /C PRIMER");
    // PRIMER.EXE is still there, so the error comes from the interpreter that COMSPEC names.
    ENVIRON("COMSPEC=C:\\NOWHERE.COM");
    try {
        SHELL("PRIMER");
        // Without this line a SHELL that returned normally would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no interpreter, no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number, err::FILE_NOT_FOUND);
    }
}
