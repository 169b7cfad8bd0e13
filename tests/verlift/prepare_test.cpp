// The data preparation in this process: which data sets it finds beside the first data
// directory, the attribute every file of them gets, and on a file server the room for directory
// entries, the rights to each data set and the control files' attributes. A wait for a key with
// none queued breaks the routine off there, which shows the screen the operator sees at it.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "common/parmblock.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileutil.h"
#include "pc/program.h"
#include "tests/verlift/verlift_fixture.h"
#include "verlift/verlift.h"

namespace {

using namespace verlift_test;
using orvan::disk;
using orvan::lib;
using orvan::vl;

// DATA.PREPARE with these keys; the screen at the wait that found no key, if one did.
struct Prepared {
    bool broken_off = false;
    std::vector<std::string> screen;
};
Prepared prepare(pc::LocalConsole& console, const std::vector<char>& keys) {
    for (char k : keys) console.keys.push_back(pc::Key{uint8_t(k), 0});
    Prepared p;
    try {
        orvan::DATA_PREPARE();
    } catch (const pc::ProgramExit&) {
        p.broken_off = true;
        p.screen = testing_support::screen_rows();
    }
    return p;
}

const std::vector<std::string> CONTROL_FILES = {"ORVANTRM.DAT", "ORVANTRM.IDX", "INTEST.BAT", "COMPANY.MST",
                                                "TRAINING.YES", "TRAINING.NO",  "ORVAN.BAT"};

class PrepareOnAServer : public NetworkScenario {
protected:
    void SetUp() override {
        NetworkScenario::SetUp();
        programs();
        for (const std::string& name : CONTROL_FILES) write("M:\\ORVAN\\" + name, name + "\r\n");
        data_sets();
        for (std::string d : {"N:\\ORVAN\\DATA0\\", "N:\\ORVAN\\DATA1\\"})
            for (const std::string& name : list(d)) archive(d + name, false);
    }
    // Booted here after server.toml is as the test wants it, M: and N: mapped as the search
    // leaves them.
    pc::LocalConsole& boot() {
        pc::LocalConsole& console = m.boot_here();
        vl = orvan::VerliftVars{};
        orvan::MODULE_TABLE_CREATE();
        lib.MU = 1;
        for (auto [drive, path] : {std::pair{"M", "SYS:\\ORVAN"}, std::pair{"N", "VOL1:\\ORVAN"}}) {
            disk.MAP_DRIVE = drive;
            disk.MAP_PATH = path;
            orvan::NET_MAP();
            EXPECT_EQ(lib.RC, 0) << drive;
        }
        disk.PGM_DIR = "M:\\ORVAN\\";
        vl.DATA_DIR[0] = "N:\\ORVAN\\DATA0\\";
        vl.DATA_DIR[1] = "N:\\ORVAN\\DATA1\\";
        return console;
    }
    // Every file of a data set has these DOS attributes.
    void expect_attributes(const std::string& dir, const std::string& attributes) const {
        for (const std::string& name : list(dir)) EXPECT_EQ(dos_attributes(host(dir + name)), attributes) << dir << name;
    }
};

TEST_F(PrepareOnAServer, ADataSetWithoutEveryRightIsLeftOutAfterTheWarning) {
    server("'VOL1:\\ORVAN\\DATA1' = 254\n");
    pc::LocalConsole& console = boot();
    Prepared at_warning = prepare(console, {});
    ASSERT_TRUE(at_warning.broken_off);
    EXPECT_EQ(at_warning.screen[20], "N:\\ORVAN\\DATA1\\");
    EXPECT_EQ(at_warning.screen[22], "Warning.  You do not have full RIGHTS to this directory.");
    EXPECT_EQ(at_warning.screen[24], "Control files will NOT be updated here.  Press <Esc>.");
    EXPECT_EQ(console.events.back(), "tone 1000 0.4");

    // Escape goes on as Enter does: the other set is prepared, and the control files
    Prepared done = prepare(boot(), {'\x1B'});
    EXPECT_FALSE(done.broken_off);
    EXPECT_EQ(lib.RC, 0);
    expect_attributes("N:\\ORVAN\\DATA0\\", "0x80");
    expect_attributes("N:\\ORVAN\\DATA1\\", "0x0");
    for (const std::string& name : CONTROL_FILES) {
        bool writable = name.find(".DAT") != std::string::npos || name.find(".IDX") != std::string::npos || name == "ORVAN.BAT";
        EXPECT_EQ(dos_attributes(host("M:\\ORVAN\\" + name)), writable ? "0x80" : "0x81") << name;
    }
    EXPECT_EQ(testing_support::screen_rows()[24], "Preparing...");

    // no set left: RC 5, nothing changed
    server("'VOL1:\\ORVAN' = 127\n");
    for (std::string d : {"N:\\ORVAN\\DATA0\\", "N:\\ORVAN\\DATA1\\"})
        for (const std::string& name : list(d)) archive(d + name, false);
    prepare(boot(), {'\r', '\r'});
    EXPECT_EQ(lib.RC, 5);
    expect_attributes("N:\\ORVAN\\DATA0\\", "0x0");
}

TEST_F(PrepareOnAServer, TooFewDirectoryEntriesChangeNothing) {
    testing_support::write_file(m.path("server/server.toml"),
                                "[[volume]]\nname = \"SYS\"\nblocks = 20000\nfree_directory_entries = 5000\n"
                                "[[volume]]\nname = \"VOL1\"\nblocks = 20000\nfree_directory_entries = 59\n");
    pc::LocalConsole& console = boot();
    Prepared at_message = prepare(console, {});
    ASSERT_TRUE(at_message.broken_off);
    EXPECT_EQ(at_message.screen[24], "At least 60 directory entries must be available.  Press <Esc>.");
    EXPECT_EQ(console.events.back(), "beep");
    prepare(boot(), {'\r'});
    EXPECT_EQ(lib.RC, 1);
    EXPECT_EQ(testing_support::screen_rows()[24], "");
    expect_attributes("N:\\ORVAN\\DATA0\\", "0x0");
    EXPECT_EQ(dos_attributes(host("M:\\ORVAN\\COMPANY.MST")), "none");
}

class PrepareOnAPc : public VerliftScenario {
protected:
    pc::LocalConsole& boot() {
        pc::LocalConsole& console = m.boot_here();
        vl = orvan::VerliftVars{};
        lib.MU = 0;
        disk.PGM_DIR = "C:\\ORVAN\\";
        return console;
    }
};

TEST_F(PrepareOnAPc, TheDataSetsBesideTheFirstDataDirectory) {
    program_directory();
    for (const char* k : {"0", "2"}) data_directory(std::string("C:\\ORVAN\\DATA") + k + "\\");
    m.write("C:\\ORVAN\\DATA3\\NOTES.TXT", "no data set: no ORVAN.DAT\r\n");
    m.write("C:\\ORVAN\\DATA2\\SUB\\KEEP.DAT", "in a subdirectory\r\n");
    ASSERT_EQ(setxattr(m.host("C:\\ORVAN\\DATA2\\NOTES.TXT").c_str(), "user.DOSATTRIB", "0x27", 4, 0), 0);
    pc::LocalConsole& console = boot();
    // the search listed DATA2 alone: DATA0 beside it is prepared as well
    vl.DATA_DIR[2] = "C:\\ORVAN\\DATA2\\";
    prepare(console, {});
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(vl.DATA_BASE, "C:\\ORVAN\\DATA");
    EXPECT_EQ(orvan::shared.DATADRV, "C:\\ORVAN\\DATA2\\");
    for (const char* d : {"C:\\ORVAN\\DATA0\\", "C:\\ORVAN\\DATA2\\"})
        for (const std::string& name : list(d)) {
            if (name == "SUB") continue;
            EXPECT_EQ(dos_attributes(m.host(d + name)), "0x80") << d << name;  // hidden and system too
        }
    EXPECT_EQ(dos_attributes(m.host("C:\\ORVAN\\DATA2\\SUB")), "none");
    EXPECT_EQ(dos_attributes(m.host("C:\\ORVAN\\DATA2\\SUB\\KEEP.DAT")), "none");
    EXPECT_EQ(dos_attributes(m.host("C:\\ORVAN\\DATA3\\NOTES.TXT")), "none");
    // no control files on a single PC
    EXPECT_EQ(dos_attributes(m.host("C:\\ORVAN\\ORVANTRM.DAT")), "none");
}

TEST_F(PrepareOnAPc, ATypedDataDirectoryHasNoDataSetsBesideIt) {
    program_directory();
    data_directory("C:\\ACCT\\");
    pc::LocalConsole& console = boot();
    vl.DATA_DIR[0] = "C:\\ACCT\\";
    prepare(console, {});
    EXPECT_EQ(vl.DATA_BASE, "C:\\DATA");
    EXPECT_EQ(lib.RC, 5);
    for (const std::string& name : list("C:\\ACCT\\")) EXPECT_NE(dos_attributes(m.host("C:\\ACCT\\" + name)), "0x80") << name;
}

}  // namespace
