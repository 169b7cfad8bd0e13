// The machine core: boot, the shared memory, vectors, memory and system services, exec's refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/bios/bios.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/process/programs.h"
#include "tests/support/dos_calls.h"
#include "tests/support/machine.h"

using namespace testing_support;
using dos_calls::dos;
using dos_calls::exec;

namespace {

// Builds a whole configuration around the given [pc] lines. The extra text goes last, so a bare
// key in it belongs to the table before it: with one floppy, a disk line ends up in [floppy.A]. A
// section of its own in the extra text is not affected.
std::string toml_with(const std::string& pc_section, const std::string& extra = "", int floppies = 1) {
    std::string toml = "[pc]\n" + pc_section +
                       "\n[drive.C]\nfolder = \"drives/C\"\nsize = \"32M\"\ncluster = 2048\nlabel = \"HARDDISK\"\n";
    if (floppies > 0) toml += "[floppy.A]\ntype = \"1.2M\"\n";
    if (floppies > 1) toml += "[floppy.B]\ntype = \"1.44M\"\n";
    return toml + extra;
}

}  // namespace

// In the equipment byte bit 0 says that there are floppy drives, bits 4 and 5 give the display
// (20h colour, 30h mono) and bits 6 and 7 the number of drives less one. Two drives with colour
// give 01h + 20h + 40h = 61h. The last case sets the byte outright, and the video mode still
// follows the display.
TEST(Boot, EquipmentByteFollowsTheDisplayAndFloppies) {
    struct Case {
        std::string pc;
        int floppies;
        uint16_t equipment;
        uint8_t mode;
    } cases[] = {
        {"display = \"colour\"\nfloppy_drives = 1", 1, 0x21, 3},
        {"display = \"mono\"\nfloppy_drives = 1", 1, 0x31, 7},
        {"display = \"colour\"\nfloppy_drives = 2", 2, 0x61, 3},
        {"display = \"colour\"\nfloppy_drives = 0", 0, 0x20, 3},
        {"display = \"colour\"\nequipment = 0x41", 1, 0x41, 3},
    };
    for (const Case& c : cases) {
        TestMachine m(toml_with(c.pc, "", c.floppies));
        m.boot_here();
        // The memory is looked up after the boot, because booting attaches a new machine.
        pc::Memory& mem = pc::machine().mem;
        EXPECT_EQ(mem.read16(pc::bda::EQUIPMENT), c.equipment) << c.pc;
        EXPECT_EQ(mem.read8(pc::bda::VIDEO_MODE), c.mode) << c.pc;
    }
}

TEST(Boot, VideoMemoryIsBlankAtTheDisplaysAddress) {
    for (bool mono : {false, true}) {
        TestMachine m(toml_with(mono ? "display = \"mono\"" : "display = \"colour\""));
        m.boot_here();
        pc::Memory& mem = pc::machine().mem;
        uint16_t seg = mono ? pc::MONO_VIDEO : pc::COLOUR_VIDEO;
        // These are the first cell, the last cell of the first row and the last cell of an 80 by
        // 25 screen.
        for (uint16_t cell : {0, 79, 1999}) {
            // A cell is two bytes, the character and then its attribute; 07h is light grey on
            // black.
            EXPECT_EQ(mem.read8(seg, uint16_t(cell * 2)), ' ');
            EXPECT_EQ(mem.read8(seg, uint16_t(cell * 2 + 1)), 0x07);
        }
    }
}

TEST(Boot, Rb4VectorAndTheWordAfterIt) {
    TestMachine with(toml_with("display = \"colour\"", "[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n"));
    with.boot_here();
    pc::Memory& mem = pc::machine().mem;
    // Vector 124 lies at 496, its offset word first, so its segment is at 498. The word at 500
    // already belongs to vector 125.
    EXPECT_EQ(mem.read16(124 * 4 + 2), 0x2000);
    EXPECT_EQ(mem.read16(124 * 4 + 4), 0x0001);

    TestMachine without(toml_with("display = \"colour\""));
    without.boot_here();
    // A user interrupt that nobody installed is 0000:0000, as on a PC.
    EXPECT_EQ(pc::machine().mem.read16(124 * 4 + 2), 0);
    EXPECT_EQ(pc::machine().mem.read16(124 * 4 + 4), 0);
}

TEST(Boot, AFreshBootForgetsTheLastRunButNotTheFiles) {
    TestMachine m(toml_with("display = \"colour\"", "disk = \"diskettes/kit\"\n"));
    write_file(m.path("diskettes/kit/README.TXT"), "kit");
    write_file(m.path("diskettes/other/README.TXT"), "other");
    write_file(m.drive_c() + "/KIT/KEEP.TXT", "kept");
    // The first boot puts the configured diskette into A:, and its host path is copied now to be
    // compared after the second boot.
    m.boot_here();
    pc::Kernel& before = *pc::machine().kernel;
    std::string kit = pc::slot_text(before.drives[0].host);
    EXPECT_EQ(kit, m.path("diskettes/kit"));
    // What a run leaves: the verify flag, the screen, a vector, the current drive and directories,
    // another diskette, a resident program, the nesting of programs.
    before.verify = 1;
    pc::machine().mem.write8(pc::COLOUR_VIDEO, 0, 'X');
    pc::machine().mem.set_vector(0x21, {0x1234, 0x5678});
    pc::machine().mem.set_vector(0x7C, {0x2000, 0});
    // Drives count from 0 for A:, so this leaves A: current, and the boot has to go back to 2,
    // which is C:.
    before.current_drive = 0;
    pc::set_slot_text(before.drives[2].cwd, "\\KIT");
    pc::set_diskette(before.drives[0], m.path("diskettes/other"));
    before.resident_bytes = 4096;
    before.depth = 3;
    m.boot_here();
    // The kernel is fetched again, since the reference taken before the boot belongs to the
    // machine that was replaced.
    pc::Kernel& after = *pc::machine().kernel;
    pc::Memory& mem = pc::machine().mem;
    EXPECT_EQ(after.verify, 0);
    EXPECT_EQ(mem.read8(pc::COLOUR_VIDEO, 0), ' ');
    // A booted vector points into the BIOS segment with the interrupt number as its offset.
    // Interrupt 7Ch is a user interrupt and goes back to zero.
    EXPECT_EQ(mem.vector(0x21), (pc::FarPtr{pc::BIOS_SEGMENT, 0x21}));
    EXPECT_EQ(mem.vector(0x7C), (pc::FarPtr{0, 0}));
    EXPECT_EQ(after.current_drive, 2);
    EXPECT_EQ(pc::slot_text(after.drives[2].cwd), "\\");
    EXPECT_EQ(pc::slot_text(after.drives[0].host), kit) << "the diskette machine.toml puts in A:";
    EXPECT_EQ(after.resident_bytes, 0u);
    EXPECT_EQ(after.depth, 0);
    EXPECT_EQ(read_file(m.drive_c() + "/KIT/KEEP.TXT"), "kept");
}

TEST(Boot, StateOfAnotherLayoutIsNotRead) {
    TestMachine m;
    m.boot_here();
    // The machine is detached before its memory file is overwritten, so the test does not change a
    // file that is still in use.
    pc::detach();
    EXPECT_TRUE(pc::state_is_current(m.path("state")));
    // The replacement is 4096 bytes of 55h, which matches neither the size nor the contents of a
    // valid state.
    write_file(m.path("state/memory"), std::string(4096, '\x55'));
    EXPECT_FALSE(pc::state_is_current(m.path("state")));
    // Mapping refuses such a state with an exception, while a boot builds it anew.
    EXPECT_THROW(pc::map_machine(m.path("state")), std::runtime_error);
    m.boot_here();  // rebuilt
    EXPECT_TRUE(pc::state_is_current(m.path("state")));
}

TEST(Interrupts, VectorsReachTheProgramsOwnHandlers) {
    TestMachine m;
    m.boot_here();
    int calls = 0;
    // The handler gets a far address that fits into the vector table. It refers to the local
    // counter, so it must not be called after this test ends.
    pc::FarPtr handler = pc::host_address([&](pc::Regs& r) {
        ++calls;
        r.ax = 0x1234;
    });
    pc::Regs set;
    // Function 25h sets the vector named in AL, here 60h, from DS:DX; function 35h below reads it
    // back into ES:BX.
    set.ax = 0x2560;
    set.ds = handler.seg;
    set.dx = handler.off;
    dos(set);
    pc::Regs get;
    get.ax = 0x3560;
    get = dos(get);
    EXPECT_EQ(get.es, handler.seg);
    EXPECT_EQ(get.bx, handler.off);
    pc::Regs r;
    pc::intr(0x60, r);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.ax, 0x1234);
    // An interrupt into code no program of ours holds does nothing.
    pc::Regs none;
    none.ax = 0x7777;
    // Vector 61h was not set, so the registers have to come back unchanged.
    pc::intr(0x61, none);
    EXPECT_EQ(none.ax, 0x7777);
}

// A program installs its critical-error handler for each call it makes: a plain function keeps
// its one address, so the handler table does not grow with the calls.
namespace {
// In a critical-error handler the answer goes back in AL: 3 fails the DOS call and 0 ignores the
// error.
void fail_the_call(pc::Regs& r) { r.set_al(3); }
void ignore_the_error(pc::Regs& r) { r.set_al(0); }
}  // namespace

TEST(Interrupts, APlainFunctionKeepsItsAddress) {
    TestMachine m;
    m.boot_here();
    pc::FarPtr fail = pc::host_address(fail_the_call);
    // A table that grew by one entry for each request would hold a thousand more after this loop.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(pc::host_address(fail_the_call), fail);
    EXPECT_NE(pc::host_address(ignore_the_error), fail);
    // The count is taken before the lambdas below are registered, so it covers just the two plain
    // functions.
    EXPECT_EQ(pc::machine().host_code.size(), 2u);
    int n = 0;
    EXPECT_NE(pc::host_address([&n](pc::Regs&) { ++n; }), pc::host_address([&n](pc::Regs&) { ++n; }))
        << "a handler with state of its own is a handler of its own";
    // A machine attached afresh has a table of its own; the function gets an address there.
    m.boot_here();
    // The address from before the boot belongs to the old table, so the function is registered
    // again before the vector is set.
    pc::FarPtr again = pc::host_address(fail_the_call);
    pc::machine().mem.set_vector(0x24, again);
    pc::Regs r;
    pc::intr(0x24, r);
    EXPECT_EQ(r.al(), 3);
}

TEST(SystemServices, VersionDateAndTimeFromTheMachineClock) {
    TestMachine m(toml_with("display = \"colour\"\nclock = \"1990-03-01T08:00:00\""));
    m.boot_here();
    pc::Regs v;
    v.ax = 0x3000;
    v = dos(v);
    // The major version is in AL and the minor in AH, which makes this DOS 3.30.
    EXPECT_EQ(v.al(), 3);
    EXPECT_EQ(v.ah(), 30);
    pc::Regs d;
    d.ax = 0x2A00;
    d = dos(d);
    EXPECT_EQ(d.cx, 1990);
    EXPECT_EQ(d.dh(), 3);
    EXPECT_EQ(d.dl(), 1);
    // DOS counts the days of the week from 0 for Sunday.
    EXPECT_EQ(d.al(), 4);  // a Thursday
    pc::Regs t;
    t.ax = 0x2C00;
    t = dos(t);
    EXPECT_EQ(t.ch(), 8);
    EXPECT_EQ(t.cl(), 0);
    // Setting the time moves the machine's clock, not the host's.
    pc::Regs st;
    st.ax = 0x2D00;
    // CH holds the hour and CL the minute, in binary: 17h is 23.
    st.cx = 0x1700;  // 23:00
    st.dx = 0;
    EXPECT_EQ(dos(st).al(), 0);
    EXPECT_EQ(dos(t).ch(), 23);
    st.cx = 0x1800;  // 24:00 is no time
    EXPECT_EQ(dos(st).al(), 0xFF);
}

TEST(SystemServices, TheTimeOfDayComesFromTheTickCountWithItsHundredths) {
    TestMachine m(toml_with("display = \"colour\"\nclock = \"1990-03-01T08:00:00\""));
    m.boot_here();
    pc::Regs set;
    set.ax = 0x2D00;
    set.cx = 0x0A14;  // 10:20:30.45
    // DH is 1Eh for 30 seconds and DL is 2Dh for 45 hundredths.
    set.dx = 0x1E2D;
    ASSERT_EQ(dos(set).al(), 0);
    pc::Regs t;
    t.ax = 0x2C00;
    t = dos(t);
    EXPECT_EQ(t.cx, 0x0A14);
    EXPECT_EQ(t.dh(), 30);
    // The answer must not fall below the time that was set, although it is derived from whole
    // ticks. The upper bound leaves 15 hundredths for the time that passes between the two calls.
    EXPECT_GE(t.dl(), 45);
    EXPECT_LE(t.dl(), 60);
    // each answer lies in the tick the timer counts then (a tick is five and a half hundredths)
    for (int i = 0; i < 20; ++i) {
        // The tick count is read before and after the call, so the answer has to lie between the
        // two even if a tick passes meanwhile.
        uint32_t before = pc::ticks_since_midnight();
        t.ax = 0x2C00;
        t = dos(t);
        uint32_t after = pc::ticks_since_midnight();
        // The sum is made in 64 bits because the product on the next line does not fit into 32.
        uint64_t ms = ((uint64_t(t.ch()) * 60 + t.cl()) * 60 + t.dh()) * 1000 + t.dl() * 10;
        // A day has 1800B0h = 1573040 ticks and 86400000 milliseconds. The time 10:20:30.45 is
        // 37230450 ms and falls into tick 677835.
        uint64_t tick = ms * 0x1800B0 / 86400000;
        // The answer is cut to whole hundredths, which can put it just before the start of its
        // tick, so one tick less is accepted.
        EXPECT_GE(tick + 1, before);
        EXPECT_LE(tick, after);
        // Seven milliseconds are well below a tick of about 55, so the twenty rounds meet the tick
        // at different points.
        usleep(7000);
    }
}

// DOS takes dates from 1980 to 2099, so both ends are tried along with the first day outside each.
// February 29 is taken in 1992 and 2000, but not in 1990.
TEST(SystemServices, SetDateTakesOnlyDaysTheMonthHas) {
    TestMachine m(toml_with("display = \"colour\"\nclock = \"1990-03-01T08:00:00\""));
    m.boot_here();
    struct Case {
        uint16_t year;
        uint8_t month, day;
        bool taken;
    } cases[] = {
        {2000, 2, 29, true},  {1992, 2, 29, true},   {2099, 12, 31, true}, {1980, 1, 1, true},
        {1990, 2, 29, false}, {1990, 2, 30, false},  {1990, 4, 31, false}, {1990, 13, 1, false},
        {1990, 1, 0, false},  {1979, 12, 31, false}, {2100, 1, 1, false},
    };
    for (const Case& c : cases) {
        // The date is read anew for each case, because the accepted ones before it have moved the
        // clock.
        pc::Regs before;
        before.ax = 0x2A00;
        before = dos(before);
        pc::Regs set;
        set.ax = 0x2B00;
        set.cx = c.year;
        set.set_dh(c.month);
        set.set_dl(c.day);
        EXPECT_EQ(dos(set).al(), c.taken ? 0 : 0xFF) << c.year << "-" << int(c.month) << "-" << int(c.day);
        pc::Regs after;
        after.ax = 0x2A00;
        after = dos(after);
        if (c.taken) {
            EXPECT_EQ(after.cx, c.year);
            EXPECT_EQ(after.dh(), c.month);
            EXPECT_EQ(after.dl(), c.day);
        } else {
            // Month and day share DX and the year is in CX, so these two words cover the whole
            // date.
            EXPECT_EQ(after.dx, before.dx) << "a refused date leaves the date as it was";
            EXPECT_EQ(after.cx, before.cx);
        }
    }
}

TEST(MemoryServices, FreeMemoryIsTheConfiguredLessResidentAndAllocated) {
    TestMachine m(toml_with("display = \"colour\"\nfree_memory = 400000"));
    m.boot_here();
    // Function 48h takes the size in paragraphs of 16 bytes. A refused request comes back with
    // carry set, the error in AX and the largest free block in BX.
    auto allocate = [](uint16_t paragraphs) {
        pc::Regs r;
        r.ax = 0x4800;
        r.bx = paragraphs;
        return dos(r);
    };
    pc::Regs ask = allocate(0xFFFF);
    EXPECT_TRUE(ask.carry());
    EXPECT_EQ(ask.ax, pc::doserr::INSUFFICIENT_MEMORY);
    EXPECT_EQ(ask.bx, 400000 / 16) << "BX = FFFFh tells the free memory";

    // The count is kept in bytes, and 16000 / 16 gives the 1000 paragraphs that the sums below
    // subtract.
    pc::machine().kernel->resident_bytes = 16000;  // a resident program holds 1000 paragraphs
    pc::Regs take = allocate(1000);
    ASSERT_FALSE(take.carry());
    EXPECT_EQ(allocate(0xFFFF).bx, 400000 / 16 - 1000 - 1000);
    // Of 25000 paragraphs 23000 are left. One more than that is refused, and the refusal names
    // 23000.
    EXPECT_TRUE(allocate(400000 / 16 - 2000 + 1).carry());
    EXPECT_EQ(allocate(400000 / 16 - 2000 + 1).bx, 400000 / 16 - 2000);
}

TEST(MemoryServices, BlocksComeBackFreedAndResizedAsDosKeepsThem) {
    TestMachine m(toml_with("display = \"colour\"\nfree_memory = 160000"));  // 10000 paragraphs
    m.boot_here();
    auto call = [](uint8_t ah, uint16_t es, uint16_t bx) {
        pc::Regs r;
        r.set_ah(ah);
        r.es = es;
        r.bx = bx;
        return dos(r);
    };
    auto largest = [&] { return call(0x48, 0, 0xFFFF).bx; };

    // The two blocks take 8000 of the 10000 paragraphs. Their order matters, as the cases below
    // rely on b lying directly above a.
    pc::Regs a = call(0x48, 0, 4000), b = call(0x48, 0, 4000);
    ASSERT_FALSE(a.carry());
    ASSERT_FALSE(b.carry());
    EXPECT_EQ(b.ax, a.ax + 4000) << "first fit, one above the other";
    EXPECT_EQ(largest(), 2000);
    // Taking and giving back again and again leaves the memory as it was.
    for (int i = 0; i < 50; ++i) {
        pc::Regs c = call(0x48, 0, 2000);
        ASSERT_FALSE(c.carry()) << i;
        ASSERT_FALSE(call(0x49, c.ax, 0).carry()) << i;
    }
    EXPECT_EQ(largest(), 2000);

    // This leaves a hole of 4000 below b and 2000 above it. They do not join, so the largest block
    // is 4000 and not 6000.
    ASSERT_FALSE(call(0x49, a.ax, 0).carry());
    EXPECT_EQ(largest(), 4000) << "the freed block and the rest lie apart";
    // The request also has to avoid the space above b, which is too small anyway. It takes 3000 of
    // the hole and leaves 1000 free behind the new block.
    EXPECT_EQ(call(0x48, 0, 3000).ax, a.ax) << "the lowest block that fits";

    // The cases build on one another. The block at a holds 3000 with 1000 free behind it, so it
    // can grow to 4000 but not to 4001. The block at b then shrinks to 100, and with the free
    // space above it could grow to its old 4000 plus 2000, which is 6000.
    struct Case {
        const char* what;
        uint8_t ah;
        uint16_t es, bx;
        uint16_t error, bx_after;
    } cases[] = {
        {"free a block that is none", 0x49, 0x5000, 0, 9, 0},
        {"free the free memory after a block", 0x49, uint16_t(a.ax + 3000), 0, 9, 0},
        {"resize a block that is none", 0x4A, 0x7777, 10, 9, 10},
        {"grow into the block above", 0x4A, a.ax, 4001, pc::doserr::INSUFFICIENT_MEMORY, 4000},
        {"grow up to it", 0x4A, a.ax, 4000, 0, 4000},
        {"shrink", 0x4A, b.ax, 100, 0, 100},
        {"grow the top block past the end", 0x4A, b.ax, 6001, pc::doserr::INSUFFICIENT_MEMORY, 6000},
        {"the program's own memory", 0x4A, pc::PSP_SEGMENT, 100, 0, 100},
        {"free the environment", 0x49, pc::ENV_SEGMENT, 0, 0, 0},
    };
    for (const Case& c : cases) {
        pc::Regs r = call(c.ah, c.es, c.bx);
        // Without carry AX holds no error code, so success is compared as 0.
        EXPECT_EQ(r.carry() ? r.ax : 0, c.error) << c.what;
        // BX is checked for a resize alone: a refused one gives the largest possible size there, a
        // successful one leaves the request.
        if (c.ah == 0x4A) {
            EXPECT_EQ(r.bx, c.bx_after) << c.what;
        }
    }
    EXPECT_EQ(largest(), 5900) << "B took 100 paragraphs";
}

// A stub is a text line, so the name in it could be anything. It counts when it is a registered
// program and the line is complete; a path to a host program gives nothing. Upper and lower case
// make no difference.
TEST(Programs, StubsNameOnlyRegisteredPrograms) {
    EXPECT_EQ(pc::stub_text("start"), "ORVANPC-PROGRAM START\r\n");
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM START\r\n"), "START");
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM verlift\r\nanything"), "VERLIFT");
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM /bin/sh\r\n"), std::nullopt);
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM ../../bin/sh\r\n"), std::nullopt);
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM NOSUCH\r\n"), std::nullopt);
    EXPECT_EQ(pc::stub_program("MZ\x90\x00"), std::nullopt);
    EXPECT_EQ(pc::stub_program("ORVANPC-PROGRAM START"), std::nullopt);  // no end of line
    auto exe = pc::program_executable("command");
    ASSERT_TRUE(exe);
    // The host's executable has a lower-case name, unlike the program name in the stub.
    EXPECT_EQ(exe->substr(exe->rfind('/')), "/command");
}

TEST(Programs, ExecRefusesWhatIsNoProgram) {
    TestMachine m;
    m.boot_here();
    write_file(m.drive_c() + "/DATA.EXE", "MZ not a stub");
    write_file(m.drive_c() + "/SHELL.EXE", "ORVANPC-PROGRAM /bin/sh\r\n");
    write_file(m.drive_c() + "/KIT/START.EXE", pc::stub_text("START"));
    // The empty floppy drive A: asks the program's critical-error handler, which fails the call.
    std::vector<int> device_errors;
    // DOS passes the device error in the low byte of DI. The handler notes it and answers 3, which
    // turns the call into error FAIL_ON_INT24.
    pc::machine().mem.set_vector(0x24, pc::host_address([&](pc::Regs& r) {
        device_errors.push_back(r.di & 0xFF);
        r.set_al(3);
    }));
    // The cases tell a missing file from a missing folder, and a file that is no program from a
    // folder given as one. A path that climbs above the root is refused, although the rest of it
    // names a real stub.
    struct Case {
        std::string path;
        uint16_t error;
    } cases[] = {
        {"C:\\DATA.EXE", pc::doserr::INVALID_FORMAT},
        {"C:\\SHELL.EXE", pc::doserr::INVALID_FORMAT},
        {"C:\\MISSING.EXE", pc::doserr::FILE_NOT_FOUND},
        {"C:\\NODIR\\X.EXE", pc::doserr::PATH_NOT_FOUND},
        {"Q:\\X.EXE", pc::doserr::PATH_NOT_FOUND},  // a drive the machine does not have
        {"C:\\..\\KIT\\START.EXE", pc::doserr::PATH_NOT_FOUND},
        {"C:\\KIT\\ST<RT.EXE", pc::doserr::FILE_NOT_FOUND},
        {"C:\\KIT", pc::doserr::ACCESS_DENIED},
        {"A:\\START.EXE", pc::doserr::FAIL_ON_INT24},
    };
    for (const Case& c : cases) {
        pc::Regs r = exec(c.path, "");
        EXPECT_TRUE(r.carry()) << c.path;
        EXPECT_EQ(r.ax, c.error) << c.path;
    }
    // One entry means that just the empty drive A: reached the handler; the drive Q: that does not
    // exist fails without asking.
    EXPECT_EQ(device_errors, std::vector<int>({pc::deverr::NOT_READY}));
}

TEST(Programs, AChainRecordIsForTheNextProgramOnly) {
    TestMachine m;
    m.boot_here();
    pc::Kernel* k = pc::machine().kernel;
    EXPECT_EQ(pc::take_chain_record(), std::nullopt);
    std::string record(384, 'x');
    std::memcpy(k->chain, record.data(), record.size());
    k->chain_size = uint32_t(record.size());
    // The test itself runs at depth 0, so a record for depth 1 is not handed out. It also stays in
    // place, which the successful take below depends on.
    k->chain_depth = 1;  // meant for a program at another depth
    k->chain_present = 1;
    EXPECT_EQ(pc::take_chain_record(), std::nullopt);
    k->chain_depth = 0;
    EXPECT_EQ(pc::take_chain_record(), record);
    EXPECT_EQ(pc::take_chain_record(), std::nullopt);  // taking it removed it
}

TEST(Programs, EnvironmentBlocksRoundTrip) {
    // PATH= is among the entries because a variable with an empty value must not be mistaken for
    // the end of the block.
    std::vector<std::string> entries{"COMSPEC=C:\\COMMAND.COM", "PATH=", "PROMPT=$p$g"};
    std::string block = pc::env_block(entries);
    EXPECT_EQ(block.back(), '\0');
    EXPECT_EQ(pc::env_entries(block), entries);
    EXPECT_TRUE(pc::env_entries(pc::env_block({})).empty());
}

// DOS hands out a child's return code and how it ended once; a second 4Dh finds 0.
TEST(Programs, TheReturnCodeIsToldOnce) {
    TestMachine m;
    m.boot_here();
    pc::machine().self().return_code = 7;
    pc::machine().self().exit_type = 3;
    pc::Regs r;
    r.ax = 0x4D00;
    // AH carries how the child ended and AL its return code, so 3 and 7 read as 0307h.
    EXPECT_EQ(dos(r).ax, 0x0307);
    EXPECT_FALSE(dos(r).carry());
    EXPECT_EQ(dos(r).ax, 0);
}

// A program that ran a resident child and then returned ended normally, whatever its child did.
TEST(Programs, AProgramsEndIsItsOwnNotItsLastChilds) {
    TestMachine m;
    m.boot_here();
    write_file(m.drive_c() + "/PCTEST.EXE", pc::stub_text("PCTEST"));
    write_file(m.drive_c() + "/MARK.COM", pc::stub_text("MARK"));
    pc::Regs r;
    r.ax = 0x4D00;
    ASSERT_FALSE(exec("C:\\MARK.COM", "").carry());
    // Reading the result here also clears it, so the next check cannot see what the direct run of
    // MARK left.
    EXPECT_EQ(dos(r).ax, 0x0300) << "MARK stays resident";
    ASSERT_FALSE(exec("C:\\PCTEST.EXE", " SPAWN C:\\MARK.COM").carry());
    EXPECT_EQ(dos(r).ax, 0x0000) << "PCTEST returned after its child stayed resident";
}

TEST(MemoryAccess, BlocksWrapAtTheSegmentAndStayInTheirWindow) {
    TestMachine m;
    m.boot_here();
    pc::Memory& mem = pc::machine().mem;
    // A block that runs past offset FFFFh goes on at offset 0 of the same segment.
    const char text[] = "wrapped!";
    mem.write(pc::DATA_SEGMENT, 0xFFFC, text, 8);
    // The eight characters start at FFFCh, so the first p is at FFFFh, the second at 0000h and the
    // e at 0001h.
    EXPECT_EQ(mem.read8(pc::DATA_SEGMENT, 0xFFFF), 'p');
    EXPECT_EQ(mem.read8(pc::DATA_SEGMENT, 0x0001), 'e');
    char back[8];
    mem.read(pc::DATA_SEGMENT, 0xFFFC, back, 8);
    EXPECT_EQ(std::string(back, 8), "wrapped!");
    // A block that straddles the edge of the program's own window: each byte where it belongs.
    uint16_t seg = 0x0FF0;  // linear 0FF00h, 256 bytes below the window
    std::string fill(512, 'z');
    // Of the 512 bytes the first 256 go to shared memory up to FFFFh and the rest to the start of
    // the program's own window at 10000h.
    mem.write(seg, 0, fill.data(), fill.size());
    EXPECT_EQ(pc::machine().mem.shared()[0xFFFF], 'z');
    EXPECT_EQ(pc::machine().mem.own()[0], 'z');
    EXPECT_EQ(pc::machine().mem.shared()[0x10000], 0) << "the shared byte behind the window is untouched";
    // Video memory takes a whole row at once.
    std::string row(160, '\x07');
    // A row is 80 cells of two bytes, so offset 160 is the start of the second row and 319 its
    // last byte.
    mem.write(pc::COLOUR_VIDEO, 160, row.data(), row.size());
    EXPECT_EQ(mem.read8(pc::COLOUR_VIDEO, 319), 0x07);
}
