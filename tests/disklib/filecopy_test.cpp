// The file copy, the progress list of the working box and the diskette request on a machine
// attached in this process, where the screen can be watched while a copy runs: the edges of a
// copy (an empty file, a block more than the buffer, the second part of a split file, the entries
// passed over, the program directory's namesake), what rows 23 and 24 show meanwhile, a diskette
// taken out during a copy, the list's scrolling and network attributes, and the request's colours.
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/basic.h"
#include "common/console.h"
#include "common/startup.h"
#include "disklib/diskid.h"
#include "disklib/diskvars.h"
#include "disklib/filecopy.h"
#include "disklib/fileutil.h"
#include "disklib/setload.h"
#include "disklib/workbox.h"
#include "pc/drives/drive.h"
#include "pc/machine.h"
#include "tests/disklib/disklib_fixture.h"

using namespace orvan;
using disklib_test::DiskTest;

namespace {

const std::string LIGHT = "\xE2\x96\x91", DARK = "\xE2\x96\x93";  // ░ ▓ as the screen rows read

// The host file's date and time, as DOS shows them (the PC's local time).
void set_host_time(const std::string& host_path, int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    tm.tm_hour = hour, tm.tm_min = minute, tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    utimbuf times{t, t};
    ASSERT_EQ(utime(host_path.c_str(), &times), 0) << host_path;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A copy from A:\PGMS\ (a 1.2M diskette folder "diskettes/copy" holding the files given) into
// C:\ORVAN\, the program directory, with a buffer of 15360 bytes.
class Copy : public DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        m.write("C:\\ORVAN\\THERE.TXT", "");
        disk.SRC = "A:", disk.SRC_DIR = "\\PGMS\\";
        disk.DEST = "C:", disk.DEST_DIR = "\\ORVAN\\";
        disk.PGM_DIR = "C:\\ORVAN\\";
        disk.BUF_SIZE = 15360;
        lib.ALERT_FG = 14, lib.ALERT_BG = 1;
        BOX_OPEN();
    }

    void diskette(const std::map<std::string, std::string>& files) {
        testing_support::Diskette d{.label = "OR3GL#1", .type = "1.2M"};
        for (const auto& [name, bytes] : files) d.files["PGMS/" + name] = bytes;
        pc::set_diskette(pc::machine().kernel->drives[0], m.path(m.diskette("diskettes/copy", d)));
    }

    // COPY.FILE of the entry of A:\PGMS\ that the search finds by this name, as the load gives it.
    void copy(const std::string& name) {
        lib.FILE_NAME = "A:\\PGMS\\" + name;
        FIND_FIRST();
        ASSERT_EQ(disk.FIND_FAIL, 0) << name;
        COPY_FILE();
    }

    // While the copy into destination (a DOS name) runs: the bar on row 23 as it stood each time a
    // block was written and when the copy ended, and every state row 24 went through.
    void watch(const std::string& destination) {
        std::string host = m.host(destination);
        console->watching = [this, host] {
            std::error_code error;
            uintmax_t size = std::filesystem::file_size(host, error);
            if (error) size = 0;
            std::string now = row(23);
            if (size != written_) bars.push_back(bar_), written_ = size;
            bool blanking = now != bar_ && (now.empty() || now.compare(0, 2, "  ") == 0);
            if (blanking && !ended_) bars.push_back(bar_), ended_ = true;
            bar_ = now;
            std::string line = row(24);
            if (lines.empty() || lines.back() != line) lines.push_back(line);
        };
    }
    // The bar of n light-shade cells (copied) and 78 - n dark-shade ones, as row 23 reads.
    static std::string bar(int n) { return " " + repeated(LIGHT, n) + repeated(DARK, 78 - n); }

    std::vector<std::string> bars, lines;

private:
    std::string bar_;
    uintmax_t written_ = 0;
    bool ended_ = false;
};

using List = DiskTest;
using Prompt = DiskTest;

// The file of an open handle as the drive reads it once its diskette has been taken out of the
// drive: not ready. (The PC goes on reading a file it has open from a diskette taken out; a
// drive with its diskette gone answers "not ready", as this file does from then on.)
class TakenOut : public pc::File {
public:
    TakenOut(std::unique_ptr<pc::File> file, const pc::DriveSlot& slot)
        : file_(std::move(file)), slot_(slot), generation_(slot.generation.load()) {}
    pc::Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) override {
        done = 0;
        return out() ? not_ready() : file_->read(pos, to, n, done);
    }
    pc::Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) override {
        done = 0;
        return out() ? not_ready() : file_->write(pos, from, n, done);
    }
    pc::Status truncate(uint32_t size) override { return out() ? not_ready() : file_->truncate(size); }
    uint32_t size() override { return file_->size(); }
    pc::Status get_time(uint16_t& time, uint16_t& date) override {
        return out() ? not_ready() : file_->get_time(time, date);
    }
    pc::Status set_time(uint16_t time, uint16_t date) override {
        return out() ? not_ready() : file_->set_time(time, date);
    }

private:
    bool out() const { return slot_.generation.load() != generation_; }
    static pc::Status not_ready() { return pc::Status::device_error(pc::deverr::NOT_READY, false); }
    std::unique_ptr<pc::File> file_;
    const pc::DriveSlot& slot_;
    uint32_t generation_;
};

}  // namespace

TEST_F(Copy, AFileIsCopiedInBlocksWithItsBarAndCopyingLine) {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += char(i * 7 % 251);
    diskette({{"GLPOST.EXE", bytes}});
    set_host_time(m.path("diskettes/copy/PGMS/GLPOST.EXE"), 1990, 3, 1, 8, 0);
    watch("C:\\ORVAN\\GLPOST.EXE");
    copy("GLPOST.EXE");
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLPOST.EXE"), bytes);
    // blocks of 15360, 15360 and 9280 bytes of 40000: before them 0, 30 and 60 cells, 78 at the end
    EXPECT_EQ(bars, (std::vector<std::string>{bar(0), bar(30), bar(60), bar(78)}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Copying A:\\PGMS\\GLPOST.EXE to C:\\ORVAN\\  Please wait."), lines.end());
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(5), " \xE2\x95\x91GLPOST.EXE" + std::string(74 - 10, ' ') + "\xE2\x95\x91");
    lib.FILE_NAME = "C:\\ORVAN\\GLPOST.EXE";
    FILE_STAMP(Stamp::read);
    EXPECT_EQ(disk.SAVED_DATE, int16_t((1990 - 1980) << 9 | 3 << 5 | 1)) << "the source's date";
    EXPECT_EQ(disk.SAVED_TIME, int16_t(8 << 11)) << "the source's time";
}

// The "Copying" line names source and destination in full up to 52 characters, else the file and
// the destination's drive only.
TEST_F(Copy, TheBarIsInTheAlertColoursAndALongCopyingLineNamesTheFileAndDrive) {
    diskette({{"GLPOST.EXE", std::string(20000, 'p')}});
    struct Case {
        std::string dest_dir, line;
    } cases[] = {
        {"\\ORVAN\\PROGRAMS\\RELEASE\\ABC\\", "Copying A:\\PGMS\\GLPOST.EXE to C:\\ORVAN\\PROGRAMS\\RELEASE\\ABC\\  Please wait."},
        {"\\ORVAN\\PROGRAMS\\RELEASE\\ABCD\\", "Copying GLPOST.EXE to C:  Please wait."},
    };
    for (const Case& c : cases) {
        m.write("C:" + c.dest_dir + "KEEP.TXT", "");
        disk.DEST_DIR = c.dest_dir;
        int bar_attribute = -1;
        lines.clear();
        console->watching = [&] {
            if (row(23).find(LIGHT) != std::string::npos && bar_attribute < 0) bar_attribute = attribute(23, 2);
            std::string now = row(24);
            if (lines.empty() || lines.back() != now) lines.push_back(now);
        };
        copy("GLPOST.EXE");
        EXPECT_EQ(lib.RC, 0);
        EXPECT_EQ(bar_attribute, attribute_of(14, 1)) << "the alert colours";
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        EXPECT_EQ(attribute(24, 1), disklib_test::SCREEN_ATTRIBUTE) << "blanked in the screen colours";
    }
    EXPECT_EQ(std::string("A:\\PGMS\\GLPOST.EXE to C:\\ORVAN\\PROGRAMS\\RELEASE\\ABC\\").size(), 52u);
}

TEST_F(Copy, AnEmptyFileDrawsNoBarAndGetsItsDateAndTime) {
    diskette({{"EMPTY.DAT", ""}});
    set_host_time(m.path("diskettes/copy/PGMS/EMPTY.DAT"), 1991, 7, 4, 13, 30);
    watch("C:\\ORVAN\\EMPTY.DAT");
    copy("EMPTY.DAT");
    EXPECT_EQ(lib.RC, 0);
    ASSERT_TRUE(m.exists("C:\\ORVAN\\EMPTY.DAT"));
    EXPECT_EQ(m.read("C:\\ORVAN\\EMPTY.DAT"), "");
    EXPECT_EQ(bars, std::vector<std::string>{}) << "no bar";
    lib.FILE_NAME = "C:\\ORVAN\\EMPTY.DAT";
    FILE_STAMP(Stamp::read);
    int16_t date = disk.SAVED_DATE, time = disk.SAVED_TIME;
    lib.FILE_NAME = "A:\\PGMS\\EMPTY.DAT";
    FILE_STAMP(Stamp::read);
    EXPECT_EQ(date, disk.SAVED_DATE);
    EXPECT_EQ(time, disk.SAVED_TIME);
    EXPECT_EQ(disk.SAVED_DATE, int16_t((1991 - 1980) << 9 | 7 << 5 | 4));
    EXPECT_EQ(disk.SAVED_TIME, int16_t(13 << 11 | 30 << 5));
    EXPECT_EQ(row(5).substr(0, 13), " \xE2\x95\x91" "EMPTY.DAT") << "listed";
}

TEST_F(Copy, OneByteMoreThanTheBufferTakesTwoBlocksAndFillsTheBar) {
    disk.BUF_SIZE = 128;
    std::string bytes;
    for (int i = 0; i < 129; ++i) bytes += char('A' + i % 26);
    diskette({{"ONEMORE.DAT", bytes}});
    watch("C:\\ORVAN\\ONEMORE.DAT");
    copy("ONEMORE.DAT");
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\ONEMORE.DAT"), bytes);
    // two blocks with data (128 of 129 bytes: 77.4 cells), then a read of nothing: the bar full
    EXPECT_EQ(bars, (std::vector<std::string>{bar(0), bar(77), bar(78)}));
}

TEST_F(Copy, TheSecondPartOfASplitFileIsAppendedOrWrittenAlone) {
    diskette({{"GLLIB.OVL", "second part"}});
    disk.PART_FROM = "GLLIB.OVL";
    m.write("C:\\ORVAN\\GLLIB.OVL", std::string(20000, '1'));
    copy("GLLIB.OVL");
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLLIB.OVL"), std::string(20000, '1') + "second part");

    m.write("C:\\ORVAN\\GLLIB.OVL", "");
    std::string gone = m.host("C:\\ORVAN\\GLLIB.OVL");
    std::remove(gone.c_str());
    copy("GLLIB.OVL");
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLLIB.OVL"), "second part") << "the first part missing: created";

    disk.PART_FROM = "OTHER.OVL";
    copy("GLLIB.OVL");
    EXPECT_EQ(m.read("C:\\ORVAN\\GLLIB.OVL"), "second part") << "no split file: written afresh";
}

TEST_F(Copy, DirectoriesLabelsAndTheIdentityFileArePassedOver) {
    diskette({{"QPPLUS.ID", "id"}, {"SUB/X.EXE", "x"}});
    struct Entry {
        std::string name;
        int16_t attribute;
    } entries[] = {{".", 0x10}, {"..", 0x10}, {"SUB", 0x10}, {"VOLUME", 0x08}, {"QPPLUS.ID", 0x20}};
    for (const Entry& e : entries) {
        lib.FILE_NAME = e.name;
        disk.ATTR = e.attribute;
        lib.RC = 99;
        COPY_FILE();
        EXPECT_EQ(lib.RC, 0) << e.name;
    }
    EXPECT_EQ(m.list("C:\\ORVAN"), std::vector<std::string>{"THERE.TXT"});
    EXPECT_EQ(disk.LIST_ROW, LIST_FIRST_ROW) << "nothing listed";
    EXPECT_EQ(beeps(), 0);
}

// The program directory's file of the same name is given normal attributes first, so that a
// read-only program of the last release is replaced; KEEP.ATTR leaves it as it is.
TEST_F(Copy, AReadOnlyFileOfTheProgramDirectoryIsReplacedUnlessKeepAttr) {
    diskette({{"GLPOST.EXE", "new"}});
    m.write("C:\\ORVAN\\GLPOST.EXE", "old");
    disk.ATTR_NAME = "C:\\ORVAN\\GLPOST.EXE";
    disk.ATTR = 1;
    ATTR_SET();

    disk.KEEP_ATTR = TRUE;
    copy("GLPOST.EXE");
    EXPECT_EQ(lib.RC, -4);
    EXPECT_EQ(lib.IORC, 261) << "access denied";
    EXPECT_EQ(m.read("C:\\ORVAN\\GLPOST.EXE"), "old");

    disk.KEEP_ATTR = FALSE;
    copy("GLPOST.EXE");
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLPOST.EXE"), "new");
    EXPECT_EQ(lib.FILE_NAME, "GLPOST.EXE");
}

// The operator takes the diskette out after the first block: the next read gives -6 with the
// device code 2 (drive not ready), both files are closed, and the load deletes the partial copy.
TEST_F(Copy, ADisketteTakenOutDuringACopyGivesMinusSixWithTheDeviceCode) {
    diskette({{"GLPOST.EXE", std::string(50000, 'g')}});
    pc::DriveSlot& slot = pc::machine().kernel->drives[0];
    bool taken_out = false;
    console->watching = [&] {
        if (taken_out || row(23).find(LIGHT) == std::string::npos) return;
        auto& source = pc::machine().handles[size_t(disk.SOURCE_HANDLE)];
        ASSERT_TRUE(source && source->file);
        source->file = std::make_unique<TakenOut>(std::move(source->file), slot);
        pc::set_diskette(slot, "");
        taken_out = true;
    };
    copy("GLPOST.EXE");
    ASSERT_TRUE(taken_out);
    EXPECT_EQ(lib.RC, -6);
    EXPECT_EQ(lib.IORC, 2);
    EXPECT_EQ(disk.SOURCE_HANDLE, 0);
    EXPECT_EQ(disk.DEST_HANDLE, 0);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLPOST.EXE").size(), 15360u) << "the part copied, for the load to delete";
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(5).find("GLPOST"), std::string::npos) << "not listed";
}

TEST_F(Copy, ASourceThatCannotBeOpenedGivesMinusThree) {
    diskette({{"GLPOST.EXE", "x"}});
    lib.FILE_NAME = "GLGONE.EXE";
    disk.ATTR = 0x20;
    COPY_FILE();
    EXPECT_EQ(lib.RC, -3);
    EXPECT_EQ(lib.IORC, 258) << "file not found";
    EXPECT_EQ(disk.SOURCE_HANDLE, 0);
    EXPECT_EQ(disk.DEST_HANDLE, 0) << "the destination created for it is closed again";
    EXPECT_EQ(disk.LIST_ROW, LIST_FIRST_ROW) << "not listed";
}

// DOS stores what fits on a full disk without an error: the copy is not whole, and says so.
TEST_F(Copy, ADestinationThatFillsUpGivesMinusSeven) {
    diskette({{"GLPOST.EXE", std::string(60000, 'g')}});
    m.write("D:\\FILLER.DAT", std::string(10 * 1024 * 1024 - 40960, 'f'));  // D: holds 10M
    m.write("D:\\ORVAN\\THERE.TXT", "");
    disk.DEST = "D:";
    copy("GLPOST.EXE");
    EXPECT_EQ(lib.RC, -7);
    EXPECT_EQ(disk.DEST_HANDLE, 0);
    EXPECT_LT(m.read("D:\\ORVAN\\GLPOST.EXE").size(), 60000u);
    EXPECT_EQ(disk.LIST_ROW, LIST_FIRST_ROW) << "not listed as copied";
}

TEST_F(List, FillsTheBoxThenScrollsItsInside) {
    BOX_OPEN();
    std::string frame_top = row(4), frame_bottom = row(19);
    for (int i = 1; i <= 16; ++i) {
        lib.FILE_NAME = "file" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".exe";
        lib.RC = 0;
        LIST_LINE();
        EXPECT_EQ(lib.FILE_NAME, UCASE("file" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".exe"));
    }
    // lines 1 to 14 fill rows 5 to 18; lines 15 and 16 each scroll the inside up one line
    for (int r = 5; r <= 18; ++r) {
        int line = r - 5 + 3;
        std::string name = "file" + std::string(line < 10 ? "0" : "") + std::to_string(line) + ".exe";
        EXPECT_EQ(row(r), " \xE2\x95\x91" + name + std::string(74 - name.size(), ' ') + "\xE2\x95\x91") << r;
    }
    EXPECT_EQ(row(4), frame_top);
    EXPECT_EQ(row(19), frame_bottom);
    EXPECT_EQ(disk.LIST_ROW, LIST_LAST_ROW);
    EXPECT_EQ(beeps(), 0);

    BOX_OPEN();
    lib.FILE_NAME = "AGAIN.EXE";
    LIST_LINE();
    EXPECT_EQ(row(5).substr(0, 13), " \xE2\x95\x91" "AGAIN.EXE") << "a new box starts at row 5";
    EXPECT_EQ(row(6), " \xE2\x95\x91" + std::string(74, ' ') + "\xE2\x95\x91");
}

TEST_F(List, ALineWithACodeSaysNotCopiedAndBeeps) {
    BOX_OPEN();
    struct Case {
        std::string name;
        int16_t rc;
        std::string line;
    } cases[] = {
        {"GLPOST.EXE", -7, "GLPOST.EXE not copied!-7"},
        {"GLPOST.EXE", 5, "GLPOST.EXE not copied! 5"},
        {"C:\\ORVAN\\DATA0\\" + std::string(70, 'X'), 0, ("C:\\ORVAN\\DATA0\\" + std::string(70, 'X')).substr(0, 74)},
    };
    int r = 5;
    for (const Case& c : cases) {
        lib.FILE_NAME = c.name;
        lib.RC = c.rc;
        LIST_LINE();
        EXPECT_EQ(row(r), " \xE2\x95\x91" + c.line + std::string(74 - c.line.size(), ' ') + "\xE2\x95\x91") << c.line;
        ++r;
    }
    EXPECT_EQ(beeps(), 2);
}

TEST_F(List, InMultiUserModeTheListedFilesGetTheNetworkAttributes) {
    for (const char* name : {"GLPOST.EXE", "GLMAST.DAT", "GLMAST.IDX"}) m.write(std::string("C:\\ORVAN\\") + name, "x");
    disk.PGM_DIR = "C:\\ORVAN\\";
    BOX_OPEN();
    lib.MU = 1;
    for (const char* name : {"glpost.exe", "glmast.dat", "GLMAST.IDX"}) {
        lib.FILE_NAME = name;
        lib.RC = 0;
        LIST_LINE();
    }
    auto attributes_of = [](const std::string& name) {
        disk.ATTR_NAME = "C:\\ORVAN\\" + name;
        ATTR_GET();
        return disk.ATTR;
    };
    EXPECT_EQ(attributes_of("GLPOST.EXE") & 0x81, 0x81) << "read-only and shareable";
    EXPECT_EQ(attributes_of("GLMAST.DAT") & 0x81, 0x80) << "shareable";
    EXPECT_EQ(attributes_of("GLMAST.IDX") & 0x81, 0x80) << "shareable";

    lib.MU = 0;
    m.write("C:\\ORVAN\\SINGLE.EXE", "x");
    lib.FILE_NAME = "SINGLE.EXE";
    LIST_LINE();
    EXPECT_EQ(attributes_of("SINGLE.EXE") & 0x81, 0) << "a single PC's files keep theirs";
}

TEST_F(List, TheSystemSetsSecondPassCountsTheDisketteInTheDriveAsDisketteOne) {
    struct Case {
        int16_t mod, disk_no, pgms_pass;
        int16_t disk_no_after, set_end_after;
    } cases[] = {{0, 0, TRUE, 1, FALSE}, {0, 0, FALSE, 0, TRUE}, {7, 0, TRUE, 0, TRUE}, {0, 1, TRUE, 1, TRUE}};
    for (const Case& c : cases) {
        disk.SET_MOD = c.mod, disk.DISK_NO = c.disk_no, disk.PGMS_PASS = c.pgms_pass, disk.SET_END = TRUE;
        BOX_OPEN();
        lib.FILE_NAME = "QXSETUP.EXE";
        LIST_LINE();
        EXPECT_EQ(disk.DISK_NO, c.disk_no_after) << c.mod << " " << c.disk_no << " " << c.pgms_pass;
        EXPECT_EQ(disk.SET_END, c.set_end_after) << c.mod << " " << c.disk_no << " " << c.pgms_pass;
    }
}

TEST_F(Prompt, AsksForTheDisketteWithItsNumberBlinking) {
    lib.ALERT_FG = 14, lib.ALERT_BG = 1;
    disk.SET_NAME = "General Ledger";
    disk.DISK_NO = 1;
    keys({"X", "ENTER"});
    DISK_PROMPT();
    EXPECT_EQ(lib.RC, 0);
    std::string text = "Press <Enter> when General Ledger diskette #2 is loaded.";
    int column = 20 - 14 / 2;
    EXPECT_EQ(row_before_key(0, 25), std::string(size_t(column - 1), ' ') + text);
    EXPECT_EQ(row_before_key(0, 21), std::string(29, ' ') + "(press <Esc> to quit)");
    int number = column + int(std::string("Press <Enter> when General Ledger diskette #").size());
    EXPECT_EQ(attribute_before_key(0, 25, number), attribute_of(14 + 16, 1)) << "the number blinks";
    EXPECT_EQ(attribute_before_key(0, 25, number - 1), attribute_of(14, 1));
    EXPECT_EQ(attribute_before_key(0, 25, number + 1), attribute_of(14, 1));
    EXPECT_EQ(attribute_before_key(0, 25, 1), attribute_of(14, 1)) << "row 25 blanked in the alert colours";
    EXPECT_EQ(beeps(), 1) << "the key that is neither Enter nor Escape";
    EXPECT_NE(std::find(console->events.begin(), console->events.end(), "tone 1200 0.5"), console->events.end())
        << "the request's tone";
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(row(21), "");
    EXPECT_EQ(attribute(25, 1), disklib_test::SCREEN_ATTRIBUTE);

    disk.SET_NAME = "";
    disk.DISK_NO = 0;
    keys({"ESC"});
    DISK_PROMPT();
    EXPECT_EQ(lib.RC, 1);
    EXPECT_EQ(row_before_key(2, 25), std::string(19, ' ') + "Press <Enter> when diskette #1 is loaded.");
}
