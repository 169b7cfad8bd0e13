// FILE.ACCESS in multi-user mode: the change check between two workstations, the network lock
// calls around every operation, the logging of the file name, and a lock that a workstation on
// another machine (sharing the server folder) waits for.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/datafile.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/rtext.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "disklib/fileserv.h"
#include "pc/config.h"
#include "tests/datafile/datafile_fixture.h"

namespace {

using namespace orvan;
using datafile_test::DataFileTest;
using datafile_test::error_of;
using datafile_test::record_of;
using datafile_test::scrambled;

std::string with_shell() { return pc::default_config_text() + "\n[netware]\nshell = true\n"; }

std::string body(const std::string& r) { return r.substr(9); }

class Network : public DataFileTest {
protected:
    Network() : DataFileTest(with_shell()) {}
    void SetUp() override {
        DataFileTest::SetUp();
        lib.MU = 1;
        write_disk({scrambled(record_of("system"), 9), scrambled(record_of("second"), 10)});
    }
    // The other workstation's access; swap() makes it the one FILE_ACCESS works on.
    DataAccess other;
    void swap() { std::swap(data, other); }
    std::string plain_on_disk(int n) {
        std::string r = disk_record(n);
        EXPECT_TRUE(unscramble_record(r));
        return r;
    }
    void read_system_record() {
        data.FILE_KEY = "CL";
        access(OP_READKEY);
    }
};

TEST_F(Network, ARecordChangedByAnotherWorkstationIsNotOverwritten) {
    access(OP_OPEN);
    read_system_record();  // workstation 1 reads
    swap();
    access(OP_OPEN);
    read_system_record();  // workstation 2 reads, changes and writes
    set_MOD_PRESENT("by two");
    access(OP_UPDATE);
    ASSERT_EQ(lib.RC, 0);
    std::string theirs = REC_BUF();
    swap();

    set_MOD_PRESENT("by one");
    access(OP_UPDATE);
    EXPECT_EQ(lib.RC, RC_CHANGED);
    EXPECT_EQ(body(REC_BUF()), body(theirs));         // the buffer shows the record now on disk
    EXPECT_EQ(body(plain_on_disk(1)), body(theirs));  // and nothing was written

    // the image is now the record on disk: a second update goes through
    set_MOD_PRESENT("by one again");
    access(OP_UPDATE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(MOD_PRESENT().substr(0, 12), "by one again");
    EXPECT_EQ(plain_on_disk(1).substr(9, 12), "by one again");
}

TEST_F(Network, ADeleteOfAChangedRecordIsRefused) {
    access(OP_OPEN);
    data.FILE_KEY = "QX";
    access(OP_READKEY);
    swap();
    access(OP_OPEN);
    data.FILE_KEY = "QX";
    access(OP_READKEY);
    set_MOD_PRESENT("newer");
    access(OP_UPDATE);
    swap();

    access(OP_DELETE);
    EXPECT_EQ(lib.RC, RC_CHANGED);
    EXPECT_EQ(plain_on_disk(2).substr(9, 5), "newer");
    access(OP_DELETE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(disk_record(2), std::string(SYSTEM_RECORD_LENGTH, '\0'));
}

TEST_F(Network, AnUnchangedRecordIsRewrittenFromTheBuffer) {
    access(OP_OPEN);
    read_system_record();
    swap();
    access(OP_OPEN);
    read_system_record();  // only reads
    swap();
    set_MOD_PRESENT("mine");
    access(OP_UPDATE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(plain_on_disk(1).substr(9, 4), "mine");
}

TEST_F(Network, SingleUserModeMakesNoChangeCheck) {
    lib.MU = 0;
    access(OP_OPEN);
    read_system_record();
    swap();
    access(OP_OPEN);
    read_system_record();
    set_MOD_PRESENT("two");
    access(OP_UPDATE);
    swap();
    set_MOD_PRESENT("one");
    access(OP_UPDATE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(plain_on_disk(1).substr(9, 3), "one");
}

TEST_F(Network, EveryOperationTakesAndGivesBackTheLock) {
    access(OP_OPEN);
    console->events.clear();
    read_system_record();
    const std::string name = "C:\\DATA\\ORVAN.DAT";
    std::vector<std::string> seen;
    for (const std::string& e : console->events)
        if (e.rfind("netware", 0) == 0) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"netware log-record " + name, "netware lock-records",
                                              "netware release-records"}));
}

TEST_F(Network, LogNameLogsTheFileOnTheNetwork) {
    access(OP_OPEN);
    console->events.clear();
    access(OP_LOGNAME);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(data.LOG_LIST, "ORVAN.DAT");
    EXPECT_NE(std::find(console->events.begin(), console->events.end(), "netware log-record C:\\DATA\\ORVAN.DAT"),
              console->events.end());
}

TEST_F(Network, ALogTheShellCannotTakeRaises249) {
    // the shell's table of logged records holds 100 names
    for (int i = 0; i < 100; ++i) {
        std::string name = "NAME" + std::to_string(i);
        int16_t status = 0;
        NET_LOGREC(name, status);
        ASSERT_EQ(status, 0) << i;
    }
    shared.DATADRV = "C:\\OTHER\\";
    lib.FILE_OP = OP_LOGNAME;
    EXPECT_EQ(error_of([] { FILE_ACCESS(); }), err::NETWORK_LOCK);
}

// Two machines whose drive F: is the same server folder: a lock one workstation holds keeps the
// other's read of the record waiting, so that it sees the record only once it was rewritten; a
// lock held longer than the shell waits makes the read fail with 249.
TEST(Workstations, AReadWaitsForTheOtherWorkstationsLock) {
    testing_support::TempDir server;
    std::string toml = with_shell() + "\n[drive.F]\nfolder = \"" + server.path() + "\"\nsize = \"32M\"\ncluster = 2048\nnetwork = true\n";
    testing_support::TestMachine one(toml), two(toml);
    testing_support::write_file(server / "ORVAN.DAT", scrambled(record_of("before"), 7));

    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    struct Outcome {
        int error;
        char present[8];
        long waited_ms;
    };
    auto start = [] {
        CLOSE_ALL();
        data = DataAccess{};
        lib = Library{};
        lib.OP_ID = "999";
        lib.MU = 1;
        shared.DATADRV = "F:\\";
        lib.FILE_OP = OP_OPEN;
        FILE_ACCESS();
    };
    auto read_when_told = [&](Outcome& out) {
        char go;
        if (read(to_child[0], &go, 1) != 1) _exit(2);
        auto t0 = std::chrono::steady_clock::now();
        if (write(to_parent[1], "s", 1) != 1) _exit(2);  // the read starts now
        data.FILE_KEY = "CL";
        lib.FILE_OP = OP_READKEY;
        out.error = error_of([] { FILE_ACCESS(); });
        out.waited_ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        std::memcpy(out.present, MOD_PRESENT().data(), sizeof out.present);
        if (write(to_parent[1], &out, sizeof out) != sizeof out) _exit(2);
    };

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // the other workstation: nothing of the test's may run here after it
        try {
            two.boot_here();
            start();
            char ready = 'r';
            if (write(to_parent[1], &ready, 1) != 1) _exit(2);
            Outcome first{}, second{};
            read_when_told(first);
            read_when_told(second);
        } catch (const RunError& e) {
            std::fprintf(stderr, "workstation two: run-time error %d\n", e.number);
            _exit(3);
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }

    one.boot_here();
    start();
    data.FILE_KEY = "CL";
    lib.FILE_OP = OP_READKEY;
    FILE_ACCESS();
    char ready;
    ASSERT_EQ(read(to_parent[0], &ready, 1), 1);

    // hold the record, let the other read, rewrite it a little later
    int16_t flag = FALSE;
    lib.RC = 0;
    NET_LOCK(flag, lib.MU, data.LOCK_WORD, data.NET_REC_NAME, lib.FILE_NAME, lib.RC);
    ASSERT_EQ(lib.RC, 0);
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    // once the other has begun its read, however late a busy host lets it: it waits all this time
    char started;
    ASSERT_EQ(read(to_parent[0], &started, 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    set_MOD_PRESENT("after");
    lib.FILE_OP = OP_UPDATE;
    FILE_ACCESS();  // writes and gives the lock back
    ASSERT_EQ(lib.RC, 0);
    Outcome first{};
    ASSERT_EQ(read(to_parent[0], &first, sizeof first), ssize_t(sizeof first));
    EXPECT_EQ(first.error, 0);
    EXPECT_EQ(std::string(first.present, 5), "after");
    EXPECT_GE(first.waited_ms, 300);

    // a lock held past the shell's wait
    lib.RC = 0;
    NET_LOCK(flag, lib.MU, data.LOCK_WORD, data.NET_REC_NAME, lib.FILE_NAME, lib.RC);
    ASSERT_EQ(lib.RC, 0);
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    ASSERT_EQ(read(to_parent[0], &started, 1), 1);
    Outcome second{};
    ASSERT_EQ(read(to_parent[0], &second, sizeof second), ssize_t(sizeof second));
    NET_UNLOCK(lib.MU, data.LOCK_WORD, lib.FILE_NAME, data.NET_REC_NAME, data.UNLOCK_WORD);
    EXPECT_EQ(second.error, err::NETWORK_LOCK);
    EXPECT_GE(second.waited_ms, 2000);

    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    CLOSE_ALL();
}

}  // namespace
