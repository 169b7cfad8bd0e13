// Handles: create, open with its access modes, read, write, the file pointer, devices, duplicates,
// date and time, and the table a child inherits.
#include <unistd.h>

#include <filesystem>

#include "pc/dos/handles.h"
#include "pc/dos/services.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using pc::DATA_SEGMENT;
using testing_support::read_file;
using testing_support::write_file;
namespace doserr = pc::doserr;

using Files = DosTest;

// The round trip goes through both sides: bytes written on a handle are checked in the host's file
// after the close, then read back through a second handle. The three reads share one file pointer,
// so 5 bytes, then the 7 left of the 12, then none; reaching the end is a success with a count of
// zero, not an error.
TEST_F(Files, CreateWriteReadBack) {
    Result c = create("C:\\NEW.DAT");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.r.ax, 5) << "handles 0-4 are DOS's own";
    EXPECT_EQ(write(c.r.ax, "hello, world").r.ax, 12);
    ASSERT_TRUE(close(c.r.ax).ok());
    EXPECT_EQ(read_file(host("NEW.DAT")), "hello, world");

    // Lower case, with no drive or directory, must lead to the same file: the name is completed
    // from the current drive and directory.
    Result o = open("new.dat", 0);
    ASSERT_TRUE(o.ok());
    std::string got;
    ASSERT_TRUE(read(o.r.ax, 5, &got).ok());
    EXPECT_EQ(got, "hello");
    ASSERT_TRUE(read(o.r.ax, 100, &got).ok());
    EXPECT_EQ(got, ", world") << "a read past the end gives what there is";
    ASSERT_TRUE(read(o.r.ax, 100, &got).ok());
    EXPECT_EQ(got, "") << "and then nothing";
    EXPECT_TRUE(close(o.r.ax).ok());
    EXPECT_EQ(close(o.r.ax).error(), doserr::INVALID_HANDLE);
}

// Creating over an existing name empties that file, so the read-only check has to come before the
// truncation. The last comparison would show an empty file if a refused create had already cut it.
TEST_F(Files, CreateTruncatesAndReadOnlyRefuses) {
    write_file(host("OLD.DAT"), "a long old content");
    Result c = create("OLD.DAT");
    ASSERT_TRUE(c.ok());
    close(c.r.ax);
    EXPECT_EQ(read_file(host("OLD.DAT")), "");

    write_file(host("RO.DAT"), "keep");
    ASSERT_TRUE(named(0x4301, "RO.DAT", pc::attr::READ_ONLY).ok());
    EXPECT_EQ(create("RO.DAT").error(), doserr::ACCESS_DENIED);
    EXPECT_EQ(open("RO.DAT", 1).error(), doserr::ACCESS_DENIED);
    EXPECT_EQ(open("RO.DAT", 2).error(), doserr::ACCESS_DENIED);
    Result o = open("RO.DAT", 0);
    ASSERT_TRUE(o.ok());
    close(o.r.ax);
    EXPECT_EQ(read_file(host("RO.DAT")), "keep");
}

// Function 5Bh differs from the plain create only when the name is taken: it fails and leaves the
// content alone, where the plain create would empty the file.
TEST_F(Files, CreateNewRefusesAnExistingName) {
    write_file(host("THERE.DAT"), "x");
    EXPECT_EQ(named(0x5B00, "THERE.DAT").error(), doserr::FILE_EXISTS);
    EXPECT_EQ(read_file(host("THERE.DAT")), "x");
    Result c = named(0x5B00, "FRESH.DAT");
    ASSERT_TRUE(c.ok());
    close(c.r.ax);
    EXPECT_TRUE(testing_support::exists(host("FRESH.DAT")));
}

TEST_F(Files, NewFilesAreMarkedForBackupAndWritingMarksOldOnes) {
    make_file("NEW.DAT", "x");
    EXPECT_EQ(attributes_of("NEW.DAT"), pc::attr::ARCHIVE);

    // The archive bit is cleared first, so that finding it set at the end can only come from the
    // write and not from the file's creation.
    ASSERT_TRUE(named(0x4301, "NEW.DAT", 0).ok());
    Result o = open("NEW.DAT", 0);
    close(o.r.ax);
    EXPECT_EQ(attributes_of("NEW.DAT"), 0) << "reading leaves the archive bit alone";
    o = open("NEW.DAT", 2);
    write(o.r.ax, "y");
    close(o.r.ax);
    EXPECT_EQ(attributes_of("NEW.DAT"), pc::attr::ARCHIVE);
}

// The error tells which part of the name failed: a missing last name is "file not found", while a
// missing directory or drive before it is "path not found".
TEST_F(Files, OpenErrors) {
    std::filesystem::create_directories(host("KIT"));
    EXPECT_EQ(open("MISSING.DAT", 0).error(), doserr::FILE_NOT_FOUND);
    EXPECT_EQ(open("C:\\NOWHERE\\X.DAT", 0).error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(open("Q:\\X.DAT", 0).error(), doserr::PATH_NOT_FOUND) << "a drive that does not exist";
    EXPECT_EQ(open("C:\\KIT", 0).error(), doserr::ACCESS_DENIED) << "a directory is no file";
    EXPECT_EQ(open("", 0).error(), doserr::FILE_NOT_FOUND);
}

// The mode byte has fields: bits 0-2 the access (0 to 2), bits 4-6 the sharing (0 to 4), bit 7 the
// no-inherit flag. The refused cases break one field each: 03h and 07h have an access above 2, 0Ah
// sets the reserved bit 3, 52h and 72h have sharing values 5 and 7.
TEST_F(Files, AccessModes) {
    write_file(host("F.DAT"), "0123456789");
    struct Case {
        uint8_t mode;
        uint16_t error;
    } cases[] = {
        {0x00, 0}, {0x01, 0}, {0x02, 0},                  // read, write, read/write
        {0x12, 0}, {0x22, 0}, {0x32, 0}, {0x42, 0},       // deny all, write, read, none
        {0x82, 0},                                         // not inherited
        {0x03, doserr::INVALID_ACCESS}, {0x07, doserr::INVALID_ACCESS},
        {0x0A, doserr::INVALID_ACCESS}, {0x52, doserr::INVALID_ACCESS}, {0x72, doserr::INVALID_ACCESS},
    };
    // Each handle is closed before the next case, so a deny mode is never tried while this loop
    // still holds the file open.
    for (const Case& c : cases) {
        Result o = open("F.DAT", c.mode);
        EXPECT_EQ(o.error(), c.error) << "mode " << int(c.mode);
        if (o.ok()) close(o.r.ax);
    }

    // Opening for writing keeps the old content, and the refused read must not move the pointer:
    // "ab" lands on offset 0 and gives "ab23456789". Had the read advanced by 4, the result would
    // be "0123ab6789".
    Result w = open("F.DAT", 1);
    EXPECT_EQ(read(w.r.ax, 4).error(), doserr::ACCESS_DENIED) << "write only";
    EXPECT_TRUE(write(w.r.ax, "ab").ok());
    close(w.r.ax);
    Result r = open("F.DAT", 0);
    EXPECT_EQ(write(r.r.ax, "cd").error(), doserr::ACCESS_DENIED) << "read only";
    close(r.r.ax);
    EXPECT_EQ(read_file(host("F.DAT")), "ab23456789");
}

TEST_F(Files, TwentyHandlesAProcess) {
    write_file(host("F.DAT"), "x");
    std::vector<uint16_t> opened;
    // Handles 0-4 are already taken, so the loop fills 5 up to HANDLES - 1 and leaves the table
    // full for the two refusals below.
    for (int i = 5; i < pc::HANDLES; ++i) {
        Result o = open("F.DAT", 0);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(o.r.ax, i) << "the lowest free handle";
        opened.push_back(o.r.ax);
    }
    EXPECT_EQ(open("F.DAT", 0).error(), doserr::TOO_MANY_FILES);
    EXPECT_EQ(create("NOT.DAT").error(), doserr::TOO_MANY_FILES);
    EXPECT_FALSE(testing_support::exists(host("NOT.DAT"))) << "a create that has no handle makes no file";
    // With one hole in a full table, the next open has to return exactly that number.
    close(9);
    EXPECT_EQ(open("F.DAT", 0).r.ax, 9);
}

// A write with a count of zero sets the file's length to the pointer instead of doing nothing.
// With the pointer at 4, the ten bytes are cut to "0123".
TEST_F(Files, WriteOfNoBytesEndsTheFileAtThePointer) {
    make_file("T.DAT", "0123456789");
    Result o = open("T.DAT", 2);
    ASSERT_TRUE(seek(o.r.ax, 0, 4).ok());
    Result w = write(o.r.ax, "");
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.r.ax, 0);
    close(o.r.ax);
    EXPECT_EQ(read_file(host("T.DAT")), "0123");
}

TEST_F(Files, FilePointer) {
    make_file("S.DAT", "0123456789");
    uint16_t h = open("S.DAT", 2).r.ax;
    // The cases depend on their order, since origin 1 counts from where the case before it
    // stopped: 3, then 3 + 2 = 5, then 5 - 4 = 1. Origin 2 counts from the end of the ten bytes,
    // so -3 gives 7. The position comes back in DX:AX, and 12345h checks that the high word is
    // used.
    struct Case {
        uint8_t origin;
        int32_t offset;
        uint32_t at;
    } cases[] = {{0, 3, 3}, {1, 2, 5}, {1, -4, 1}, {2, 0, 10}, {2, -3, 7}, {0, 0x12345, 0x12345}, {0, 0, 0}};
    for (const Case& c : cases) {
        Result s = seek(h, c.origin, c.offset);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(uint32_t(s.r.dx) << 16 | s.r.ax, c.at) << int(c.origin) << " " << c.offset;
    }
    seek(h, 2, -3);
    std::string got;
    read(h, 10, &got);
    EXPECT_EQ(got, "789");

    EXPECT_EQ(seek(h, 3, 0).error(), doserr::INVALID_FUNCTION);
    EXPECT_EQ(seek(99, 0, 0).error(), doserr::INVALID_HANDLE);

    // DOS refuses no position: one before the start wraps in 32 bits, beyond every end, where a
    // read finds nothing and a write no room; the file stays as it was.
    ASSERT_TRUE(seek(h, 0, 2).ok());
    // From 2, a move of -5 gives -3, which is FFFFFFFDh as an unsigned 32-bit number.
    Result before = seek(h, 1, -5);
    ASSERT_TRUE(before.ok()) << "DOS keeps a pointer before the start of the file";
    EXPECT_EQ(uint32_t(before.r.dx) << 16 | before.r.ax, 0xFFFFFFFDu);
    // A move of zero from the current place reads the pointer without changing it, so it can be
    // called once for each half.
    EXPECT_EQ(uint32_t(seek(h, 1, 0).r.dx) << 16 | seek(h, 1, 0).r.ax, 0xFFFFFFFDu);
    ASSERT_TRUE(read(h, 10, &got).ok());
    EXPECT_EQ(got, "");
    Result w = write(h, "lost");
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.r.ax, 0);
    // The end serves as a measure of the length: 10 - 10 is 0, and a file that had grown would
    // give a larger position.
    Result end = seek(h, 2, -10);
    EXPECT_EQ(uint32_t(end.r.dx) << 16 | end.r.ax, 0u) << "the file kept its ten bytes";

    // Writing beyond the end fills the gap with zeros.
    seek(h, 0, 12);
    // The file becomes 13 bytes: ten old ones, zeros at offsets 10 and 11, and the letter at 12.
    // The expected string needs its explicit length, as it would otherwise stop at the first zero.
    write(h, "Z");
    close(h);
    EXPECT_EQ(read_file(host("S.DAT")), std::string("0123456789\0\0Z", 13));
}

TEST_F(Files, TransfersThatWrapTheirSegment) {
    make_file("W.DAT", "abcdefghijklmnopqrstuvwxyz012345");
    uint16_t h = open("W.DAT", 2).r.ax;
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = 32;
    r.ds = DATA_SEGMENT;
    // Only 16 bytes fit between FFF0h and the end of the segment, so the other 16 of the 32 must
    // land at offset 0 of the same segment, not in the next one.
    r.dx = 0xFFF0;
    ASSERT_TRUE(call(r).ok());
    char tail[16], head[16];
    mem().read(DATA_SEGMENT, 0xFFF0, tail, 16);
    mem().read(DATA_SEGMENT, 0x0000, head, 16);
    EXPECT_EQ(std::string(tail, 16), "abcdefghijklmnop");
    EXPECT_EQ(std::string(head, 16), "qrstuvwxyz012345") << "the offset wraps within the segment";

    // The registers still hold the handle, count and wrapping address, so only the function number
    // changes to send the same buffer back to the file.
    seek(h, 0, 0);
    r.ax = 0x4000;
    call(r);
    close(h);
    EXPECT_EQ(read_file(host("W.DAT")), "abcdefghijklmnopqrstuvwxyz012345");
}

// Both handles refer to one open file, so a read through either moves the pointer for both: "012"
// through the first, "345" through the duplicate, and "678" after the first is closed.
TEST_F(Files, DuplicatesShareOneFilePointer) {
    make_file("D.DAT", "0123456789");
    uint16_t h = open("D.DAT", 0).r.ax;
    pc::Regs r;
    r.ax = 0x4500;
    r.bx = h;
    Result dup = call(r);
    ASSERT_TRUE(dup.ok());
    EXPECT_EQ(dup.r.ax, h + 1);
    std::string got;
    read(h, 3, &got);
    read(dup.r.ax, 3, &got);
    EXPECT_EQ(got, "345");
    close(h);
    read(dup.r.ax, 3, &got);
    EXPECT_EQ(got, "678") << "the file stays open while a duplicate holds it";
    close(dup.r.ax);
}

// Function 46h makes the handle in CX refer to the file in BX, so handle 1 stops being the screen.
// Both handles are closed before the host's file is read, since either one keeps it open.
TEST_F(Files, ForcedDuplicateRedirectsStandardOutput) {
    uint16_t h = create("OUT.TXT").r.ax;
    pc::Regs r;
    r.ax = 0x4600;
    r.bx = h;
    r.cx = 1;
    ASSERT_TRUE(call(r).ok());
    write(1, "to the file");
    close(h);
    close(1);
    EXPECT_EQ(read_file(host("OUT.TXT")), "to the file");
    r.cx = pc::HANDLES;
    EXPECT_EQ(call(r).error(), doserr::INVALID_HANDLE);
}

TEST_F(Files, DeviceNames) {
    for (const char* name : {"NUL", "NUL:", "nul", "C:\\NUL", "C:NUL.TXT"}) {
        Result o = open(name, 2);
        ASSERT_TRUE(o.ok()) << name;
        Result w = write(o.r.ax, "swallowed");
        EXPECT_EQ(w.r.ax, 9) << name;
        // The starting "?" makes sure that an empty result comes from the read and not from a
        // string that was empty before.
        std::string got = "?";
        read(o.r.ax, 10, &got);
        EXPECT_EQ(got, "") << name;
        close(o.r.ax);
    }
    EXPECT_FALSE(testing_support::exists(host("NUL"))) << "no file is made for a device";

    // In any directory that exists, as DOS looks for a device after the name's directories.
    std::filesystem::create_directories(host("KIT"));
    write_file(host("KIT/FILE.DAT"), "x");
    // The directories are resolved before the device name counts: going up and down again inside
    // the tree works, but climbing above the root, passing through a plain file or naming a
    // missing drive fails.
    struct Case {
        const char* name;
        uint16_t error;
    } in_directories[] = {
        {"C:\\KIT\\NUL", 0},
        {"\\KIT\\..\\KIT\\NUL.DAT", 0},
        {"C:\\NODIR\\NUL", doserr::PATH_NOT_FOUND},
        {"C:\\KIT\\FILE.DAT\\NUL", doserr::PATH_NOT_FOUND},
        {"C:\\..\\NUL", doserr::PATH_NOT_FOUND},
        {"Q:\\KIT\\NUL", doserr::PATH_NOT_FOUND},
    };
    // Open and create must agree for each name, since a device is neither looked up nor made as a
    // file.
    for (const Case& c : in_directories) {
        Result o = open(c.name, 0);
        EXPECT_EQ(o.error(), c.error) << c.name;
        if (o.ok()) close(o.r.ax);
        Result n = create(c.name);
        EXPECT_EQ(n.error(), c.error) << c.name;
        if (n.ok()) close(n.r.ax);
    }

    Result con = create("CON");
    ASSERT_TRUE(con.ok());
    write(con.r.ax, "SHOWN ON SCREEN\r\n");
    close(con.r.ax);
    write(1, "AND THROUGH HANDLE 1");
    // The rows are joined and searched, so the test does not depend on which row the text landed
    // on.
    std::string screen;
    for (auto& row : testing_support::screen_rows()) screen += row + "\n";
    EXPECT_NE(screen.find("SHOWN ON SCREEN"), std::string::npos) << screen;
    EXPECT_NE(screen.find("AND THROUGH HANDLE 1"), std::string::npos) << screen;
}

// In the word returned in DX, bit 7 marks a device. For a file, the low six bits are the drive
// number (2 is C:) and bit 6 says it has not been written; the mask BFh leaves bit 6 out so that
// it gets its own check.
TEST_F(Files, DeviceInformation) {
    make_file("I.DAT", "x");
    uint16_t file = open("I.DAT", 0).r.ax;
    uint16_t nul = open("NUL", 2).r.ax;
    auto info = [&](uint16_t h) {
        pc::Regs r;
        r.ax = 0x4400;
        r.bx = h;
        return call(r);
    };
    EXPECT_EQ(info(0).r.dx & 0x83, 0x83) << "standard input is the console, a device";
    EXPECT_EQ(info(nul).r.dx, 0x8084);
    EXPECT_EQ(info(file).r.dx & 0xBF, 2) << "a file on C: is no device";
    EXPECT_EQ(info(file).r.dx & 0x40, 0x40) << "not written";
    EXPECT_EQ(info(30).error(), doserr::INVALID_HANDLE);

    pc::Regs r;
    // This call numbers drives from 1, unlike the file's drive number above, and answers 0 for
    // removable and 1 for fixed.
    r.ax = 0x4408;  // removable?
    r.bx = 3;       // C:
    EXPECT_EQ(call(r).r.ax, 1);
    r.bx = 1;  // A:
    EXPECT_EQ(call(r).r.ax, 0);
    r.bx = 17;
    EXPECT_EQ(call(r).error(), doserr::INVALID_DRIVE);
}

// A time packs hours, minutes and seconds halved, so 10 stands for 20 seconds; a date packs the
// years since 1980, so 8 is 1988. The stamp is read back through a new handle and through a
// directory search, and the size of 9 shows that the later write was stored as well.
TEST_F(Files, DateAndTimeSetOnAHandleOutliveItsClose) {
    uint16_t h = create("STAMP.DAT").r.ax;
    write(h, "data");
    pc::Regs r;
    r.ax = 0x5701;
    r.bx = h;
    r.cx = uint16_t(13 << 11 | 45 << 5 | 10);  // 13:45:20
    r.dx = uint16_t(8 << 9 | 6 << 5 | 15);     // 1988-06-15
    ASSERT_TRUE(call(r).ok());
    write(h, " more");  // written after the stamp: the stamp stays
    close(h);

    h = open("STAMP.DAT", 0).r.ax;
    r.ax = 0x5700;
    r.bx = h;
    Result g = call(r);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g.r.cx, uint16_t(13 << 11 | 45 << 5 | 10));
    EXPECT_EQ(g.r.dx, uint16_t(8 << 9 | 6 << 5 | 15));
    close(h);
    ASSERT_TRUE(find_first("STAMP.DAT", 0).ok());
    EXPECT_EQ(found().date, uint16_t(8 << 9 | 6 << 5 | 15));
    EXPECT_EQ(found().size, 9u);
}

class FilesOnAFixedClock : public DosTest {
protected:
    FilesOnAFixedClock() : DosTest(config_with("# clock = ", "clock = ")) {}
};

// The close stamps the file from the machine's configured clock. Only the hour is compared, by
// shifting the minutes and seconds away.
TEST_F(FilesOnAFixedClock, AWrittenFileGetsThePcsDateAtItsClose) {
    make_file("CLOCK.DAT", "x");
    ASSERT_TRUE(find_first("CLOCK.DAT", 0).ok());
    EXPECT_EQ(found().date, uint16_t(10 << 9 | 3 << 5 | 1)) << "1990-03-01, not the host's date";
    EXPECT_EQ(found().time >> 11, 8);
}

class FilesOnASmallDisk : public DosTest {
protected:
    FilesOnASmallDisk() : DosTest(config_with("size = \"32M\"", "size = \"64K\"")) {}
};

// Four blocks of 30000 bytes ask for 120000 where the disk has 65536, so some write must come back
// short, with success and a smaller count in AX. A caller learns of a full disk only by comparing
// that count with what it asked for; once full, the count is 0.
TEST_F(FilesOnASmallDisk, AFullDiskStoresWhatFits) {
    uint16_t h = create("BIG.DAT").r.ax;
    std::string block(30000, 'b');
    uint32_t total = 0;
    for (int i = 0; i < 4; ++i) {
        Result w = write(h, block);
        ASSERT_TRUE(w.ok()) << "a full disk is no error";
        total += w.r.ax;
    }
    EXPECT_GT(total, 0u);
    EXPECT_LE(total, 64u * 1024);
    EXPECT_LT(total, 120000u);
    Result w = write(h, "more");
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.r.ax, 0);
    close(h);
    EXPECT_EQ(read_file(host("BIG.DAT")).size(), total) << "what DOS said was written is in the file";
}

TEST_F(Files, AChildInheritsTheTableAndItsFilePointers) {
    make_file("INH.DAT", "0123456789");
    // Bit 7 of the mode decides what a child gets: 42h leaves it clear, 80h sets it.
    uint16_t shared = open("INH.DAT", 0x42).r.ax;  // 5
    uint16_t mine = open("INH.DAT", 0x80).r.ax;    // 6: not inherited
    pc::Regs r;
    r.ax = 0x4500;
    r.bx = shared;
    uint16_t dup = call(r).r.ax;  // 7
    std::string got;
    read(shared, 4, &got);

    // One process plays both parts here: it saves its table into a slot as a parent, then loads
    // that slot as the child would.
    pc::ProcessSlot& child = pc::machine().kernel->processes[1];
    pc::handles_to_slot(child);
    EXPECT_EQ(child.handles[0].device, 1);
    // A handle that is not inherited becomes an empty entry, with no descriptor and no device,
    // while the two duplicates keep the same descriptor number, which records that they belong
    // together.
    EXPECT_EQ(child.handles[mine].host_fd, -1);
    EXPECT_EQ(child.handles[mine].device, 0);
    ASSERT_GE(child.handles[shared].host_fd, 0);
    EXPECT_EQ(child.handles[dup].host_fd, child.handles[shared].host_fd);

    // The child's process has descriptors of its own for the same open files.
    int parent_fd = child.handles[shared].host_fd;
    // A descriptor made by dup shares its file offset with the old one, which lets the child go on
    // at offset 4. Both entries get the same new number, so they are still recognizable as
    // duplicates.
    int child_fd = ::dup(parent_fd);
    for (auto& h : child.handles)
        if (h.host_fd == parent_fd) h.host_fd = child_fd;
    pc::handles_from_slot(child);

    // The parent read 4 of the 10 bytes, so the child gets "456", and its duplicate the last
    // three.
    read(shared, 3, &got);
    EXPECT_EQ(got, "456") << "the child goes on where its parent was";
    read(dup, 3, &got);
    EXPECT_EQ(got, "789") << "and its two handles still share one pointer";
    EXPECT_EQ(read(mine, 1).error(), doserr::INVALID_HANDLE);
    write(1, "");  // the console came along
    EXPECT_TRUE(pc::handle_get(1) && pc::handle_get(1)->device == 1);
    // Closing everything includes the standard handles, so even handle 0 is then unknown.
    pc::handles_close_all();
    EXPECT_EQ(pc::handle_get(0), nullptr);
}

}  // namespace
}  // namespace dos_test
