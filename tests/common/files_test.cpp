// The run time's file statements on the PC's drives, and the run-time error of each failure.
#include "common/files.h"
#include "common/process.h"
#include "common/runerror.h"
#include "pc/process/programs.h"
#include "pc/program.h"
#include "tests/common/library_fixture.h"

using namespace orvan;
using library_test::LibraryTest;
using testing_support::read_file;
using testing_support::write_file;

namespace {

// The run-time error a statement raises, 0 when it raises none.
template <class F>
int16_t error_of(F statement) {
    // Only RunError becomes a number; any other exception passes through and fails the test. A
    // normal return gives 0, so a test can also state that a statement raises nothing.
    try {
        statement();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

class Files : public LibraryTest {};

// A diskette in A: with the write-protect tab, and a tiny hard disk D:.
class Devices : public LibraryTest {
protected:
    // The files are written in the constructor because it runs before SetUp, which boots the
    // machine; the base class has already made m by then, so its paths can be used.
    Devices() : LibraryTest(toml()) {
        write_file(m.path("diskettes/kit/.diskette.toml"), "type = \"360K\"\nwrite_protected = true\ndamaged = [\"BAD.DAT\"]\n");
        write_file(m.path("diskettes/kit/GOOD.DAT"), "good");
        write_file(m.path("diskettes/kit/BAD.DAT"), "bad bytes");
        write_file(m.path("drives/D/.keep"), "");
    }
    static std::string toml() {
        std::string t = library_test::machine_with("\n[drive.D]\nfolder = \"drives/D\"\nsize = \"8K\"\ncluster = 1024\n");
        // The default text holds the diskette line as a TOML comment, and the replacement turns it
        // on. The searched text must match exactly: if it is not found, replace gets npos as its
        // position and throws std::out_of_range.
        std::string from = "# disk = \"diskettes/kit\"";
        t.replace(t.find(from), from.size(), "disk = \"diskettes/kit\"");
        return t;
    }
};

class EmptyFloppy : public LibraryTest {};

}  // namespace

// Record n starts at byte (n - 1) * length. With 4-byte records the first PUT fills bytes 8-11 and
// already makes the file 12 bytes long; records 1 and 2 then fill bytes 0-3 and 4-7, so LOF stays
// 12.
TEST_F(Files, RandomRecordsGoWhereTheirNumbersSay) {
    OPEN(FileMode::random, 1, "C:\\ORVAN.DAT", 4);
    FIELD(1) = "abcd";
    PUT(1, 3);
    FIELD(1) = "wxyz";
    PUT(1, 1);
    FIELD(1) = "ij";  // a short buffer is written as a whole record
    PUT(1);           // the record after the last one used: 2
    EXPECT_EQ(LOF(1), 12);
    CLOSE(1);
    EXPECT_EQ(read_file(host("ORVAN.DAT")), "wxyzij  abcd");

    OPEN(FileMode::random, 2, "ORVAN.DAT", 4);
    GET(2, 3);
    EXPECT_EQ(FIELD(2), "abcd");
    EXPECT_FALSE(FILE_EOF(2));
    // Record 7 would start at byte 24 of a 12-byte file. Reading it is no error; the caller learns
    // of it from FILE_EOF, which was still false after record 3, the last one in the file.
    GET(2, 7);  // beyond the end: zero bytes
    EXPECT_EQ(FIELD(2), std::string(4, '\0'));
    EXPECT_TRUE(FILE_EOF(2));
    EXPECT_EQ(error_of([] { GET(2, -1); }), err::BAD_RECORD_NUMBER);
    EXPECT_EQ(error_of([] { LINE_INPUT_FILE(2); }), err::BAD_FILE_MODE);
}

TEST_F(Files, ARandomOpenCreatesAMissingFileAndReadsAReadOnlyOne) {
    OPEN(FileMode::random, 1, "NEW.DAT", 10);
    EXPECT_EQ(LOF(1), 0);
    CLOSE(1);
    EXPECT_TRUE(testing_support::exists(host("NEW.DAT")));

    write_file(host("RO.DAT"), "0123456789");
    ASSERT_EQ(std::system(("chmod a-w " + host("RO.DAT")).c_str()), 0);
    OPEN(FileMode::random, 1, "RO.DAT", 10);
    GET(1, 1);
    EXPECT_EQ(FIELD(1), "0123456789");
    EXPECT_NE(error_of([] { PUT(1, 1); }), 0);
    CLOSE(1);
    EXPECT_EQ(read_file(host("RO.DAT")), "0123456789");
}

TEST_F(Files, SequentialLinesInAllTheirEndings) {
    // The literal is split after \x1A because the a that follows is a hexadecimal digit and would
    // be read as part of the escape. The byte 0x1A ends the text, so nothing behind it may turn up
    // as a line.
    write_file(host("LINES.TXT"), "one\r\ntwo\nthree\r\n\r\nlast\x1A" "after the end");
    OPEN(FileMode::input, 3, "LINES.TXT");
    std::vector<std::string> lines;
    while (!FILE_EOF(3)) lines.push_back(LINE_INPUT_FILE(3));
    // CR LF and a lone LF both end a line, two line ends in a row give an empty line, and the last
    // line counts although only the end mark closes it.
    EXPECT_EQ(lines, std::vector<std::string>({"one", "two", "three", "", "last"}));
    EXPECT_EQ(error_of([] { LINE_INPUT_FILE(3); }), err::INPUT_PAST_END);
    CLOSE(3);
}

TEST_F(Files, OutputReplacesAndAppendAddsBeforeTheEndMark) {
    write_file(host("OK.OK"), "old contents\r\n");
    OPEN(FileMode::output, 1, "OK.OK");
    PRINT_FILE(1, "C:\\DATA1");
    PRINT_FILE(1, "C:\\DA", false);
    PRINT_FILE(1, "TA2");
    CLOSE(1);
    EXPECT_EQ(read_file(host("OK.OK")), "C:\\DATA1\r\nC:\\DATA2\r\n");

    write_file(host("LOG.TXT"), "a\r\n\x1A");
    OPEN(FileMode::append, 1, "LOG.TXT");
    // The new line goes where the end mark stood, and CLOSE writes no new mark. If the old mark
    // stayed, a reader would stop before the appended text.
    PRINT_FILE(1, "b");
    CLOSE(1);
    EXPECT_EQ(read_file(host("LOG.TXT")), "a\r\nb\r\n");
    OPEN(FileMode::append, 1, "FRESH.TXT");  // created when missing
    PRINT_FILE(1, "c");
    CLOSE(1);
    EXPECT_EQ(read_file(host("FRESH.TXT")), "c\r\n");
}

TEST_F(Files, EachFailureRaisesItsNumber) {
    write_file(host("THERE.DAT"), "x");
    write_file(host("OTHER.DAT"), "y");
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 1, "MISSING.DAT"); }), err::FILE_NOT_FOUND);
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 1, "C:\\NODIR\\X.DAT"); }), err::PATH_NOT_FOUND);
    EXPECT_EQ(error_of([] { OPEN(FileMode::output, 1, "Q:\\X.DAT"); }), err::PATH_NOT_FOUND);
    // None of these files exists, so getting BAD_FILE_NAME and not FILE_NOT_FOUND shows that the
    // name is judged before the file is looked for.
    for (const char* bad : {"", "A*.DAT", "X?.DAT", "A+B", "A|B", "\x01X"})
        EXPECT_EQ(error_of([&] { OPEN(FileMode::input, 1, bad); }), err::BAD_FILE_NAME) << bad;
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 0, "THERE.DAT"); }), err::BAD_FILE_NUMBER);
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 256, "THERE.DAT"); }), err::BAD_FILE_NUMBER);
    EXPECT_EQ(error_of([] { OPEN(FileMode::random, 1, "THERE.DAT", 0); }), err::ILLEGAL_FUNCTION);
    EXPECT_EQ(error_of([] { GET(9); }), err::BAD_FILE_NUMBER);
    OPEN(FileMode::input, 1, "THERE.DAT");
    // The number is what is taken here, not the file: the test for too many files opens this same
    // file for input under one number after another.
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 1, "THERE.DAT"); }), err::FILE_ALREADY_OPEN);
    EXPECT_EQ(error_of([] { PRINT_FILE(1, "x"); }), err::BAD_FILE_MODE);
    EXPECT_EQ(FREEFILE(), 2);
    CLOSE(1);
    CLOSE(1);  // closing what is not open is no error
    EXPECT_EQ(error_of([] { NAME("THERE.DAT", "OTHER.DAT"); }), err::FILE_EXISTS);
    EXPECT_EQ(error_of([] { NAME("GONE.DAT", "NEW.DAT"); }), err::FILE_NOT_FOUND);
    EXPECT_EQ(error_of([] { MKDIR("SUB"); }), 0);
    EXPECT_EQ(error_of([] { MKDIR("SUB"); }), err::PATH_FILE_ACCESS);
    EXPECT_EQ(error_of([] { CHDIR("NOWHERE"); }), err::PATH_NOT_FOUND);
    EXPECT_EQ(error_of([] { KILL("*.TMP"); }), err::FILE_NOT_FOUND);
}

TEST_F(Files, TooManyOpenFilesIsError67) {
    write_file(host("THERE.DAT"), "x");
    int16_t error = 0;
    // The loop stops at the first error and keeps its number. If all 30 opens succeeded, error
    // would stay 0 and the expectation would fail. The files that did open are closed in TearDown.
    for (int n = 1; n <= 30 && error == 0; ++n) error = error_of([n] { OPEN(FileMode::input, n, "THERE.DAT"); });
    EXPECT_EQ(error, err::TOO_MANY_FILES);
}

TEST_F(Files, KillNameChdirMkdirRmdir) {
    write_file(host("A.TMP"), "1");
    write_file(host("B.TMP"), "2");
    write_file(host("KEEP.DAT"), "3");
    MKDIR("WORK");
    write_file(host("WORK/C.TMP"), "4");
    // The pattern reaches only the directory it names. WORK/C.TMP has to survive this, because the
    // next KILL would raise FILE_NOT_FOUND if it matched nothing.
    KILL("*.TMP");
    EXPECT_FALSE(testing_support::exists(host("A.TMP")));
    EXPECT_FALSE(testing_support::exists(host("B.TMP")));
    EXPECT_TRUE(testing_support::exists(host("KEEP.DAT")));
    KILL("C:\\WORK\\*.TMP");
    EXPECT_FALSE(testing_support::exists(host("WORK/C.TMP")));
    NAME("KEEP.DAT", "KEPT.DAT");
    EXPECT_EQ(read_file(host("KEPT.DAT")), "3");
    CHDIR("WORK");
    OPEN(FileMode::output, 1, "HERE.TXT");
    CLOSE(1);
    EXPECT_TRUE(testing_support::exists(host("WORK/HERE.TXT")));
    CHDIR("\\");
    KILL("WORK\\HERE.TXT");
    RMDIR("WORK");
    EXPECT_FALSE(testing_support::exists(host("WORK")));
}

TEST_F(Devices, DeviceErrorsBecomeRunErrorsWithoutDosPrompting) {
    EXPECT_EQ(error_of([] { OPEN(FileMode::output, 1, "A:\\NEW.DAT"); }), err::PERMISSION_DENIED);
    OPEN(FileMode::random, 1, "A:\\GOOD.DAT", 4);  // opens: its writes fail
    EXPECT_EQ(error_of([] { PUT(1, 1); }), err::PERMISSION_DENIED);
    OPEN(FileMode::input, 2, "A:\\BAD.DAT");
    int16_t bad = error_of([] { LINE_INPUT_FILE(2); });
    EXPECT_TRUE(bad == err::DISK_MEDIA || bad == err::DEVICE_IO) << bad;
    EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
    EXPECT_EQ(read_file(m.path("diskettes/kit/GOOD.DAT")), "good");
}

TEST_F(Devices, AFullDiskIsError61) {
    OPEN(FileMode::output, 1, "D:\\BIG.DAT");
    // Each line takes 502 bytes with its CR LF, so at most 16 of them fit on the 8K drive (16 *
    // 502 = 8032). The 100 lines come to 50200 bytes, so the error must come up while the loop
    // still runs.
    EXPECT_EQ(error_of([] {
                  for (int i = 0; i < 100; ++i) PRINT_FILE(1, std::string(500, 'x'));
              }),
              err::DISK_FULL);
}

TEST_F(EmptyFloppy, AnEmptyDriveIsNotReady) {
    EXPECT_EQ(error_of([] { OPEN(FileMode::input, 1, "A:\\X.DAT"); }), err::DISK_NOT_READY);
    EXPECT_EQ(error_of([] { KILL("A:\\*.*"); }), err::DISK_NOT_READY);
    EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
}

TEST_F(Files, TheEnvironmentIsThisProgramsAndItsChildrens) {
    ENVIRON("PATH=C:\\DOS");
    EXPECT_EQ(ENVIRON_TEXT("path"), "C:\\DOS");
    ENVIRON("orvan=yes");
    EXPECT_EQ(ENVIRON_TEXT("ORVAN"), "yes");
    ENVIRON("PATH=");
    EXPECT_EQ(ENVIRON_TEXT("PATH"), "");
    EXPECT_EQ(ENVIRON_TEXT("ORVAN"), "yes");
    EXPECT_EQ(error_of([] { ENVIRON("NOEQUALS"); }), err::ILLEGAL_FUNCTION);
    EXPECT_EQ(error_of([] { ENVIRON("BIG=" + std::string(5000, 'x')); }), err::OUT_OF_MEMORY);
    EXPECT_EQ(ENVIRON_TEXT("ORVAN"), "yes") << "a failed ENVIRON changes nothing";
    EXPECT_EQ(error_of([] { SHELL(std::string(130, 'x')); }), err::ILLEGAL_FUNCTION);
}

// A program may build a new environment and point its PSP at it: ENVIRON works on that block,
// and a child gets a copy of it.
TEST_F(Files, TheEnvironmentIsTheBlockThePspNames) {
    // Segments count in units of 16 bytes, so 0xA00 is 40960 bytes past the start of the data
    // segment.
    const uint16_t moved = pc::DATA_SEGMENT + 0xA00;  // the program's own part of its data segment
    pc::Memory& mem = pc::memory();
    // An environment block is a row of zero-ended strings closed by one more zero. The zeros are
    // added as char values, since a literal passed as text ends at its first zero.
    const std::string block = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "ORVAN=moved" + '\0' + '\0';
    mem.write(moved, 0, block.data(), block.size());
    mem.write16(pc::PSP_SEGMENT, 0x2C, moved);
    EXPECT_EQ(ENVIRON_TEXT("ORVAN"), "moved");
    ENVIRON("KIT=C:\\KIT");
    // The block is 36 bytes long, so the new entry starts at offset 35, where the closing zero
    // stood: the block was extended in place.
    EXPECT_EQ(mem.read_asciiz(moved, uint16_t(block.size() - 1), 20), "KIT=C:\\KIT");
    EXPECT_EQ(ENVIRON_TEXT("KIT"), "C:\\KIT");

    write_file(host("COMMAND.COM"), pc::stub_text("COMMAND"));
    write_file(host("PCTEST.EXE"), pc::stub_text("PCTEST"));
    EXPECT_EQ(SHELL("PCTEST ENV ORVAN"), 0);
    EXPECT_NE(screen().find("ORVAN=moved"), std::string::npos) << screen();
}
