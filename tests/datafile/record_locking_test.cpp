// DOS record locking (5Ch): DOS's rules within one program, and a region that a program of another
// machine sharing the folder is refused while it is held.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/config.h"
#include "pc/machine.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

namespace {

using testing_support::TempDir;
using testing_support::TestMachine;

constexpr uint16_t LOCK_VIOLATION = 33;

uint16_t open_file(const std::string& name) {
    pc::Regs r = dos_calls::named(0x3D02, name);
    EXPECT_FALSE(r.carry()) << name;
    return r.ax;
}

// 5Ch: the DOS error, 0 when done.
uint16_t locking(uint8_t al, uint16_t handle, uint32_t offset, uint32_t length) {
    pc::Regs r;
    r.ax = uint16_t(0x5C00 | al);
    r.bx = handle;
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length);
    return dos_calls::error_of(dos_calls::dos(r));
}

TEST(RecordLocking, DosRulesWithinOneProgram) {
    TestMachine m;
    m.boot_here();
    testing_support::write_file(m.drive_c() + "/DATA.DAT", std::string(1000, 'x'));
    uint16_t a = open_file("C:\\DATA.DAT");
    uint16_t b = open_file("C:\\DATA.DAT");

    EXPECT_EQ(locking(0, a, 100, 50), 0);
    EXPECT_EQ(locking(0, a, 120, 10), LOCK_VIOLATION);  // overlaps a region of its own handle
    EXPECT_EQ(locking(0, b, 149, 5), LOCK_VIOLATION);   // ... or of another handle of the file
    EXPECT_EQ(locking(0, b, 150, 5), 0);                // next to it is free
    EXPECT_EQ(locking(1, a, 100, 49), LOCK_VIOLATION);  // an unlock names a region exactly
    EXPECT_EQ(locking(1, b, 100, 50), LOCK_VIOLATION);  // through the handle that locked it
    EXPECT_EQ(locking(1, a, 100, 50), 0);
    EXPECT_EQ(locking(1, a, 100, 50), LOCK_VIOLATION);  // not locked any more
    EXPECT_EQ(locking(0, a, 120, 10), 0);
    EXPECT_EQ(locking(0, b, 5000, 10), 0);              // beyond the end of the file is allowed

    EXPECT_EQ(locking(2, a, 0, 1), 1);   // no such sub-function
    EXPECT_EQ(locking(0, 19, 0, 1), 6);  // no such handle
    EXPECT_EQ(locking(0, 1, 0, 1), 1);   // a device has no records

    // closing a handle gives up its regions
    dos_calls::close_handle(a);
    uint16_t c = open_file("C:\\DATA.DAT");
    EXPECT_EQ(locking(0, c, 120, 10), 0);
    dos_calls::close_handle(b);
    dos_calls::close_handle(c);
}

TEST(RecordLocking, AProgramOfAnotherMachineIsRefusedALockedRegionUntilItIsFree) {
    TempDir server;
    testing_support::write_file(server / "SHARED.DAT", std::string(1000, 'x'));
    std::string toml = pc::default_config_text() + "\n[drive.F]\nfolder = \"" + server.path() +
                       "\"\nsize = \"32M\"\ncluster = 2048\nnetwork = true\n";
    TestMachine one(toml), two(toml);
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // the other workstation: on each word from the test, tries the region that overlaps the
        // test's and answers with the DOS error
        two.boot_here();
        uint16_t h = open_file("F:\\SHARED.DAT");
        for (int attempt = 0; attempt < 2; ++attempt) {
            char go;
            if (read(to_child[0], &go, 1) != 1) _exit(2);
            uint16_t error = locking(0, h, 200, 100);
            if (error == 0) locking(1, h, 200, 100);
            if (write(to_parent[1], &error, sizeof error) != sizeof error) _exit(2);
        }
        _exit(0);
    }

    one.boot_here();
    uint16_t h = open_file("F:\\SHARED.DAT");
    ASSERT_EQ(locking(0, h, 250, 100), 0);
    uint16_t error = 0xFFFF;
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    pollfd answer{to_parent[0], POLLIN, 0};
    bool answered = poll(&answer, 1, 2000) == 1;
    EXPECT_TRUE(answered) << "the other workstation was kept waiting for the region";
    if (!answered) locking(1, h, 250, 100);  // let it go on
    ASSERT_EQ(read(to_parent[0], &error, sizeof error), ssize_t(sizeof error));
    EXPECT_EQ(error, LOCK_VIOLATION);  // refused at once, as DOS does
    if (answered) {
        ASSERT_EQ(locking(1, h, 250, 100), 0);
    }

    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    ASSERT_EQ(read(to_parent[0], &error, sizeof error), ssize_t(sizeof error));
    EXPECT_EQ(error, 0);  // free again
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    dos_calls::close_handle(h);
}

}  // namespace
