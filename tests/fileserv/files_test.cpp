// The file services as their callers use them: FILE.OPEN, FILE.IO, FILE.DELETE, PATH.EXISTS,
// FILE.FIND, INT.CALL and the verify flag, on a hard disk, a write-protected diskette with a
// damaged file (A:) and an empty drive (B:). Every service leaves the int 24h vector as it found
// it and no DOS prompt on the screen.
#include <string>

#include "disklib/fileserv.h"
#include "pc/keyscript.h"
#include "tests/fileserv/fileserv_fixture.h"

using namespace orvan;
using namespace fileserv_test;

namespace {

// DOS's errors lie above RC_DOS (256) and device codes are given as they are, so DOS's error 2, a
// missing file, is 258 while device code 2, a drive not ready, stays 2.
constexpr int16_t NO_MATCH = RC_DOS + 2, NO_PATH = RC_DOS + 3, BAD_HANDLE = RC_DOS + 6;
constexpr int16_t FAIL_ON_INT24 = RC_DOS + 83;
constexpr int16_t DATA_ERROR = 4, NOT_READY = 2;

class Files : public FileservTest {
protected:
    // The base class has to boot first: it sets console, and the vector noted here must be the
    // booted DOS's own for the comparison in TearDown to mean anything.
    void SetUp() override {
        FileservTest::SetUp();
        console->keys.push_back(pc::character_key('F'));  // what DOS's own prompt would take
        dos_vector = critical_vector();
    }
    // Runs after every test of this class, so each service call made in a test is also held to
    // these three rules, whatever result it gave.
    void TearDown() override {
        EXPECT_EQ(critical_vector(), dos_vector) << "the vector found is put back";
        EXPECT_EQ(screen().find("Abort"), std::string::npos) << screen();
        EXPECT_EQ(console->keys.size(), 1u) << "no prompt took a key";
    }

    // The services take variables and answer through them, so the name is a copy that may come
    // from a literal, and result starts at -1 so that a service that never set it could not pass
    // for a success.
    int16_t open(int16_t mode, std::string name, int16_t& handle, int16_t access = 0) {
        int16_t attribute = 0, result = -1;
        FILE_OPEN(mode, name, access, attribute, handle, result);
        return result;
    }
    // FILE.OPEN closes as well: it is called with no name and the handle to be closed.
    int16_t close(int16_t handle) {
        std::string none;
        int16_t mode = 0, access = 0, attribute = 0, result = -1;
        FILE_OPEN(mode, none, access, attribute, handle, result);
        return result;
    }
    // FILE.IO as its callers use it: buffer in the data segment's transfer area (put there before
    // a write, taken from there after a read).
    int16_t io(int16_t handle, int16_t operation, int32_t position, std::string& buffer, int16_t& count) {
        // The size of the buffer, not count, decides how much is copied in and out. With a buffer
        // of 128 and a count of 5, the other 123 bytes make the round trip and show whether the
        // service touched more than it should. The copy back is made after a failure too.
        pc::Memory& mem = pc::machine().mem;
        mem.write(pc::DATA_SEGMENT, dataseg::TRANSFER, buffer.data(), buffer.size());
        // Segment -1 stands for the program's data segment, where the transfer area lies.
        int16_t segment = -1, offset = int16_t(dataseg::TRANSFER), result = -1;
        FILE_IO(handle, operation, position, segment, offset, count, result);
        mem.read(pc::DATA_SEGMENT, dataseg::TRANSFER, buffer.data(), buffer.size());
        return result;
    }
    int16_t erase(std::string name) {
        int16_t result = -1;
        FILE_DELETE(name, result);
        return result;
    }
    int16_t exists(std::string name) {
        int16_t result = -1;
        PATH_EXISTS(name, result);
        return result;
    }

    pc::FarPtr dos_vector;
};

}  // namespace

TEST_F(Files, OpenCreateAndCloseGiveTheirResultCodes) {
    int16_t handle = 0;
    // The conversion from a literal to std::string stops at the first zero byte, so the name
    // arrives here without one and the service has to end it itself.
    EXPECT_EQ(open(0, "C:\\THERE.DAT\0", handle), 0);
    EXPECT_GT(handle, 4) << "a handle beyond the standard ones";
    EXPECT_EQ(close(handle), 0);
    EXPECT_EQ(close(handle), BAD_HANDLE) << "closed already";

    // Modes 0 and 2 open a file that exists and mode 1 creates one; other modes give 1. The value
    // 77 put in the handle beforehand shows that a failing call leaves it alone.
    struct Case {
        const char* what;
        int16_t mode;
        const char* name;
        int16_t result;
    } cases[] = {
        {"a missing file", 0, "C:\\MISSING.DAT", NO_MATCH},
        {"a missing directory", 2, "C:\\NODIR\\X.DAT", NO_PATH},
        {"the empty drive", 0, "B:\\X.DAT", NOT_READY},
        {"a create on the protected diskette", 1, "A:\\NEW.DAT", RC_WRITE_PROTECTED},
        {"mode 3", 3, "C:\\THERE.DAT", 1},
        {"mode 4 of a create", 4, "C:\\NEW.DAT", 1},
        {"mode -1", -1, "C:\\THERE.DAT", 1},
    };
    for (const Case& c : cases) {
        int16_t h = 77;
        EXPECT_EQ(open(c.mode, std::string(c.name) + '\0', h), c.result) << c.what;
        EXPECT_EQ(h, 77) << c.what << ": the handle is set only on success";
    }
    // The refused mode 4 named this file, so the mode must be turned down before DOS is asked to
    // create anything.
    EXPECT_FALSE(m.exists("C:\\NEW.DAT"));

    int16_t created = 0;
    // The length is given so that the zero byte is kept: 10 characters of name and the zero make
    // 11.
    ASSERT_EQ(open(1, std::string("C:\\NEW.DAT\0", 11), created), 0);
    EXPECT_EQ(close(created), 0);
    EXPECT_TRUE(m.exists("C:\\NEW.DAT"));
}

TEST_F(Files, ANameIsReadUpToItsZeroByteAndTheCallersTextIsKept) {
    // 12 characters of name, the zero and 7 more characters make 20; what follows the zero must
    // neither reach DOS nor be lost from the caller's string.
    std::string with_tail("C:\\THERE.DAT\0C:\\GONE", 20);
    std::string without_zero = "C:\\THERE.DAT";
    // Opened first so that X\Y\Z stands in the name area past the 12th character. If the next name
    // were not ended there, DOS would read on into these leftovers and give NO_PATH.
    std::string longer_before = "C:\\THERE.DATX\\Y\\Z";  // leaves its bytes in the name area
    int16_t handle = 0;
    ASSERT_EQ(open(0, longer_before, handle), NO_PATH);
    for (std::string* name : {&with_tail, &without_zero}) {
        std::string before = *name;
        int16_t mode = 0, access = 0, attribute = 0, result = -1;
        FILE_OPEN(mode, *name, access, attribute, handle, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(*name, before);
        EXPECT_EQ(close(handle), 0);
    }
}

TEST_F(Files, FileIoReadsAtThePositionOrGoesOnWhereTheLastTransferEnded) {
    std::string bytes;
    // 300 bytes make two blocks of 128 and a rest of 44. As 128 is not a multiple of 26, the
    // second block begins with Y instead of A, so a block read twice would be noticed.
    for (int i = 0; i < 300; ++i) bytes += char('A' + i % 26);
    m.write("C:\\DATA.BIN", bytes);
    int16_t handle = 0;
    ASSERT_EQ(open(2, "C:\\DATA.BIN", handle, 2), 0);

    std::string block(128, '\0');
    int16_t count = 128;
    EXPECT_EQ(io(handle, 0, 0, block, count), 0);
    EXPECT_EQ(count, 128);
    EXPECT_EQ(block, bytes.substr(0, 128));
    // Position 0 means no move at all, so it cannot be used to return to the start of the file;
    // this read begins at byte 128 and the next one at 256.
    EXPECT_EQ(io(handle, 0, 0, block, count), 0);
    EXPECT_EQ(block, bytes.substr(128, 128)) << "position 0: the next block";
    EXPECT_EQ(io(handle, 0, 0, block, count), 0);
    EXPECT_EQ(count, 44) << "the bytes there were";
    EXPECT_EQ(block.substr(0, 44), bytes.substr(256));
    // The block still held bytes 128 to 255 from the read before. The short read replaced its
    // first 44, which leaves bytes 172 to 255, 84 of them.
    EXPECT_EQ(block.substr(44), bytes.substr(172, 84)) << "the rest of the buffer as it was";

    // The count is both request and answer, and the short read left 44 in it, so it has to be set
    // again before the next call.
    count = 5;
    EXPECT_EQ(io(handle, 0, 10, block, count), 0);
    EXPECT_EQ(block.substr(0, 5), bytes.substr(10, 5)) << "a position counts from the start";

    std::string patch = "12345";
    count = 5;
    EXPECT_EQ(io(handle, 1, 20, patch, count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(close(handle), 0);
    // The write replaces bytes 20 to 24 in place; the file neither grows nor is cut off after the
    // patch.
    EXPECT_EQ(m.read("C:\\DATA.BIN"), bytes.substr(0, 20) + "12345" + bytes.substr(25));
}

TEST_F(Files, FileIoTransfersAtTheSegmentAndOffsetGiven) {
    m.write("C:\\DATA.BIN", "0123456789");
    int16_t handle = 0;
    ASSERT_EQ(open(0, "C:\\DATA.BIN", handle), 0);
    pc::Memory& mem = pc::machine().mem;
    constexpr uint16_t ELSEWHERE = 0x2400;  // a segment of the program's own beyond its data segment
    // The segment given and the segment where the bytes must arrive: -1 is replaced by the data
    // segment, any other value is used as it is.
    struct Case {
        int16_t segment, offset;
        uint16_t at_segment;
    } cases[] = {{-1, 0x0700, pc::DATA_SEGMENT}, {int16_t(ELSEWHERE), 0x10, ELSEWHERE}};
    for (const Case& c : cases) {
        // The dots mark what was not transferred: a file of 10 bytes read from position 4 yields
        // 6, so the last 4 dots must survive although 65535 bytes were asked for.
        mem.write(c.at_segment, uint16_t(c.offset), "..........", 10);
        int16_t operation = 0, segment = c.segment, offset = c.offset, count = -1, result = -1;  // -1: 65535
        int32_t position = 4;
        FILE_IO(handle, operation, position, segment, offset, count, result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, 6) << "what the file held from position 4";
        char got[10];
        mem.read(c.at_segment, uint16_t(c.offset), got, 10);
        EXPECT_EQ(std::string(got, 10), "456789....");
    }
    EXPECT_EQ(close(handle), 0);
}

TEST_F(Files, FileIoRefusesOtherOperationsAndGivesDosRefusals) {
    m.write("C:\\DATA.BIN", "data");
    int16_t handle = 0;
    ASSERT_EQ(open(0, "C:\\DATA.BIN", handle), 0);
    std::string buffer = "....";
    // Only 0 (read) and 1 (write) are operations; others give 3 and leave the count and the buffer
    // alone.
    for (int16_t operation : {int16_t(2), int16_t(-1)}) {
        int16_t count = 4;
        EXPECT_EQ(io(handle, operation, 0, buffer, count), 3);
        EXPECT_EQ(count, 4);
    }
    int16_t count = 4;
    // DOS's error 5, access denied: 256 + 5 = 261. The handle stays usable, as the close after it
    // shows.
    EXPECT_EQ(io(handle, 1, 0, buffer, count), RC_DOS + 5) << "written through a handle opened to read";
    EXPECT_EQ(count, 4);
    EXPECT_EQ(close(handle), 0);
    count = 4;
    EXPECT_EQ(io(handle, 0, 0, buffer, count), BAD_HANDLE);
    // A position other than 0 makes the service move the file pointer before the transfer, so here
    // the refusal of the move is what comes back, with the same 262 that the read alone gives.
    EXPECT_EQ(io(handle, 0, 2, buffer, count), BAD_HANDLE) << "the move refused first";
    EXPECT_EQ(buffer, "....");
}

TEST_F(Files, TheWriteProtectedDisketteRefusesWritesAndDeletes) {
    int16_t handle = 0;
    // Opening for writing succeeds even on a protected diskette; the protection is met only when a
    // write is tried.
    ASSERT_EQ(open(2, "A:\\GOOD.DAT", handle, 2), 0);
    std::string text = "changed";
    int16_t count = 7;
    EXPECT_EQ(io(handle, 1, 0, text, count), RC_WRITE_PROTECTED);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(close(handle), 0);

    EXPECT_EQ(erase("A:\\GOOD.DAT"), FAIL_ON_INT24) << "DOS's refusal after the failed device call, not 255";
    // Read from the host's side, past DOS, to show that neither the failed write nor the failed
    // delete changed the file.
    EXPECT_EQ(testing_support::read_file(m.path("diskettes/kit/GOOD.DAT")), "good");
    EXPECT_EQ(erase("B:\\GOOD.DAT"), NOT_READY);
    EXPECT_EQ(erase("C:\\MISSING.DAT"), NO_MATCH);
    EXPECT_EQ(erase("C:\\THERE.DAT"), 0);
    EXPECT_FALSE(m.exists("C:\\THERE.DAT"));
}

TEST_F(Files, ADamagedFileReadsAsADeviceErrorWithTheCountKept) {
    int16_t handle = 0;
    ASSERT_EQ(open(0, "A:\\BAD.DAT", handle), 0);
    std::string buffer(16, '\0');
    // On a device error the count keeps the 16 that was asked for, so it looks like a full
    // transfer; a caller has to test the result before using it.
    int16_t count = 16;
    EXPECT_EQ(io(handle, 0, 0, buffer, count), DATA_ERROR);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(close(handle), 0) << "a failing transfer leaves the handle open";
}

TEST_F(Files, PathExistsFindsEveryKindOfEntry) {
    m.write("C:\\SUB\\IN.DAT", "in");
    // Function 43h with AL = 1 sets the attributes in CX, here hidden. A search for plain files
    // alone would miss both this file and the directory C:\SUB, and PATH.EXISTS must find them.
    pc::Regs hide = on_name(0x4301, "C:\\SUB\\IN.DAT");
    hide.cx = 0x02;
    pc::intr(0x21, hide);
    ASSERT_FALSE(hide.carry());
    struct Case {
        const char* name;
        int16_t result;
    } cases[] = {
        {"C:\\THERE.DAT", 0}, {"C:\\SUB", 0}, {"C:\\SUB\\IN.DAT", 0}, {"C:\\S*.*", 0},
        {"C:\\MISSING.DAT", NO_MATCH}, {"C:\\NODIR\\X.DAT", NO_PATH}, {"B:\\*.*", NOT_READY},
        {"A:\\GOOD.DAT", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(exists(c.name), c.result) << c.name;
}

TEST_F(Files, FileFindGivesTheNameFieldAndTheAttribute) {
    std::string pattern = std::string("C:\\TH*.DAT") + '\0';
    // The name field is 8 characters, a dot, 3 more and the zero byte, 13 in all. A shorter string
    // is lengthened to that, and in a longer one of 20 the last 7 characters stay.
    std::string found = "-";  // shorter than the 13 characters of the name field
    int16_t attribute = 0, operation = 1, result = -1;
    FILE_FIND(pattern, attribute, found, operation, result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(found.size(), 13u);
    // Only the 9 characters of the name and its zero are compared; what fills the remaining 3
    // places is left open.
    EXPECT_EQ(found.substr(0, 10), std::string("THERE.DAT\0", 10));
    EXPECT_EQ(attribute & ~0x20, 0) << "a plain file, archive or not";

    std::string longer(20, '*');
    attribute = 0;
    FILE_FIND(pattern, attribute, longer, operation, result);
    EXPECT_EQ(longer.substr(0, 9), "THERE.DAT");
    EXPECT_EQ(longer.substr(13), std::string(7, '*')) << "beyond the name field the text is kept";

    // The pattern still matches a file, so the 1 comes from the operation alone, and the caller's
    // text is not even lengthened.
    operation = 0;
    found = "kept";
    FILE_FIND(pattern, attribute, found, operation, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(found, "kept");

    operation = 1;
    std::string labels = std::string("C:\\NONE*.*") + '\0';
    attribute = 0x08;
    FILE_FIND(labels, attribute, found, operation, result);
    // DOS has two codes for a search without a match, 2 (file not found) and 18 (no more files),
    // and either is accepted here.
    EXPECT_TRUE(result == NO_MATCH || result == RC_DOS + 18) << result;
    EXPECT_EQ(attribute, 0x08) << "left as it was";
    std::string empty_drive = std::string("B:*.*") + '\0';
    FILE_FIND(empty_drive, attribute, found, operation, result);
    EXPECT_EQ(result, NOT_READY);
}

TEST_F(Files, IntCallGivesEveryRegisterBackWhateverTheOutcome) {
    // Interrupt 33 is 21h, DOS itself. The es of -1 comes back as the real data segment, so the
    // calls further down pass that number on.
    int16_t result = -1, interrupt = 33, es = -1, si = 0x1234, di = 0x5678;
    int16_t ah = 0x19, al = 0, bh = 1, bl = 2, ch = 3, cl = 4, dh = 5, dl = 6;
    INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    EXPECT_EQ(result, 0);
    // Function 19h counts drives from A: as 0, so C: is 2.
    EXPECT_EQ(al, 2) << "the current drive, C:";
    EXPECT_EQ(es, int16_t(pc::DATA_SEGMENT));
    EXPECT_EQ(si, 0x1234);
    EXPECT_EQ(di, 0x5678);
    EXPECT_EQ(bl, 2);

    // 42h, AL = 2: to the end of a file that is not open
    ah = 0x42, al = 2, bh = 0, bl = 40, ch = cl = dh = dl = 0;
    INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
    EXPECT_EQ(result, BAD_HANDLE);
    // DOS puts its error code in AX, and that reaches the caller unchanged, while the result
    // carries the same 6 raised by 256 to 262.
    EXPECT_EQ(al, 6) << "AX as DOS left it";

    // 3Ch on the protected diskette and 3Dh on the empty drive, the name in the data segment
    for (auto [name, function, code] : {std::tuple{"A:\\NEW.DAT", 0x3C, RC_WRITE_PROTECTED},
                                        std::tuple{"B:\\X.DAT", 0x3D, NOT_READY}}) {
        put_name(dataseg::NAME1, name);
        // DOS wants the name at DS:DX, and INT.CALL takes DX as two halves, so the offset is split
        // into its high and low bytes.
        ah = int16_t(function), al = 0, ch = cl = 0, dh = int16_t(dataseg::NAME1 >> 8), dl = int16_t(dataseg::NAME1 & 0xFF);
        INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
        EXPECT_EQ(result, code) << name;
    }
}

TEST_F(Files, TheVerifyFlagFollowsTheLowByte) {
    int16_t flag = 0;
    // 0100h has a low byte of 0 and switches the flag off, though the number is not zero; -1 and
    // 00FFh both have FFh there and switch it on. The flag reads back as 1, not as the value
    // given.
    for (auto [set, got] : {std::pair{1, 1}, {0, 0}, {0x0100, 0}, {-1, 1}, {0x00FF, 1}}) {
        int16_t value = int16_t(set);
        VERIFY_SET(value);
        VERIFY_GET(flag);
        EXPECT_EQ(flag, got) << set;
    }
}
