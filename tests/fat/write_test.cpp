// What DOS programs on the PC write onto an image, judged by the outside tools: fsck.fat -n finds
// nothing wrong and mcopy reads back every file byte for byte; and DOS's refusals of a full root
// directory and a full diskette.
#include <map>

#include "pc/process/programs.h"
#include "tests/fat/image_fixture.h"

namespace fat_test {
namespace {

struct PcWrites : ImageTest {};

TEST_F(PcWrites, FsckAndMcopyAcceptWhatThePcWrote) {
    mkfs(image, 1440, "ORVAN DISK1");
    ASSERT_EQ(tool({"mmd", "-i", image, "::OLD"}).status, 0);
    put(image, "OLD/APPEND.TXT", "first part;");
    put(image, "Long File Name.txt", "goes away");  // long-name slots before its entry
    put(image, "Another Long One.txt", "renamed");
    put(image, "KEEP.BIN", random_bytes(10000, 11));
    boot();

    std::map<std::string, std::string> expect = {{"KEEP.BIN", random_bytes(10000, 11)}};
    // Created: short, empty, and long enough to take many clusters, written in blocks.
    write_dos("A:\\NEW.TXT", expect["NEW.TXT"] = "made on the PC\r\n");
    write_dos("A:\\EMPTY.DAT", expect["EMPTY.DAT"] = "");
    write_dos("A:\\BIG.DAT", expect["BIG.DAT"] = random_bytes(400000, 12));
    // Appended: at its end, and again after a seek beyond it (the gap reads as zeros).
    Result o = open("A:\\OLD\\APPEND.TXT", 2);
    ASSERT_TRUE(o.ok());
    seek(o.r.ax, 2, 0);
    write(o.r.ax, " and more");
    seek(o.r.ax, 2, 600);
    write(o.r.ax, "end");
    close(o.r.ax);
    expect["OLD/APPEND.TXT"] = "first part; and more" + std::string(600, '\0') + "end";
    // Cut short by a write of no bytes.
    write_dos("A:\\CUT.DAT", random_bytes(5000, 13));
    o = open("A:\\CUT.DAT", 2);
    seek(o.r.ax, 0, 700);
    write(o.r.ax, "");
    close(o.r.ax);
    expect["CUT.DAT"] = random_bytes(5000, 13).substr(0, 700);
    // Renamed in its directory and moved to another; deleted.
    ASSERT_TRUE(rename("A:\\ANOTHE~1.TXT", "A:\\RENAMED.TXT").ok());
    ASSERT_TRUE(rename("A:\\NEW.TXT", "A:\\OLD\\MOVED.TXT").ok());
    expect["OLD/MOVED.TXT"] = expect["NEW.TXT"];
    expect.erase("NEW.TXT");
    expect["RENAMED.TXT"] = "renamed";
    ASSERT_TRUE(named(0x4100, "A:\\LONGFI~1.TXT").ok());
    // A new directory that outgrows its first cluster (16 entries of 512 bytes), and one made
    // and removed again.
    ASSERT_TRUE(named(0x3900, "A:\\NEWDIR").ok());
    for (int i = 0; i < 40; ++i) {
        std::string name = "NEWDIR/F" + std::to_string(i) + ".TXT";
        write_dos("A:\\NEWDIR\\F" + std::to_string(i) + ".TXT", expect[name] = "file " + std::to_string(i));
    }
    ASSERT_TRUE(named(0x3900, "A:\\GONE").ok());
    ASSERT_TRUE(named(0x3A00, "A:\\GONE").ok());
    // Attributes and a date and time of the program's choosing.
    ASSERT_TRUE(named(0x4301, "A:\\KEEP.BIN", pc::attr::READ_ONLY | pc::attr::HIDDEN).ok());
    o = open("A:\\RENAMED.TXT", 0);
    ASSERT_TRUE(set_time(o.r.ax, dos_time(4, 5, 6), dos_date(1991, 2, 3)).ok());
    close(o.r.ax);
    EXPECT_TRUE(critical.codes.empty());

    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
    for (const auto& [name, bytes] : expect) EXPECT_TRUE(same_bytes(take(image, name), bytes)) << name;
    EXPECT_FALSE(take(image, "NEW.TXT"));
    EXPECT_FALSE(take(image, "Long File Name.txt"));
    EXPECT_FALSE(take(image, "GONE"));
    RunResult attrib = tool({"mattrib", "-i", image, "::KEEP.BIN"});
    EXPECT_NE(attrib.out.find(" HR "), std::string::npos) << attrib.out;
    RunResult dir = tool({"mdir", "-i", image, "::RENAMED.TXT"});
    EXPECT_NE(dir.out.find("1991-02-03   4:05"), std::string::npos) << dir.out;
    EXPECT_NE(tool({"mlabel", "-s", "-i", image, "::"}).out.find("ORVAN DISK1"), std::string::npos);
    // And DOS reads it all back the same.
    for (const auto& [name, bytes] : expect) {
        std::string dos = "A:\\" + name;
        for (char& c : dos)
            if (c == '/') c = '\\';
        EXPECT_TRUE(same_bytes(read_dos(dos), bytes)) << name;
    }
}

TEST_F(PcWrites, AFullRootDirectoryRefusesAsDos33Does) {
    mkfs(image, 1440, "SMALL ROOT", {"-r", "16"});  // 16 entries, the label one of them
    boot();
    for (int i = 0; i < 15; ++i) write_dos("A:\\F" + std::to_string(i) + ".TXT", "x");
    EXPECT_EQ(create("A:\\ONE.MOR").error(), pc::doserr::ACCESS_DENIED);
    EXPECT_EQ(named(0x3900, "A:\\DIR").error(), pc::doserr::ACCESS_DENIED);
    EXPECT_EQ(rename("A:\\F0.TXT", "A:\\G0.TXT").error(), 0) << "a rename takes no new entry";
    // A freed entry is taken again; subdirectories grow as they fill.
    ASSERT_TRUE(named(0x4100, "A:\\F1.TXT").ok());
    ASSERT_TRUE(named(0x3900, "A:\\SUB").ok());
    for (int i = 0; i < 50; ++i) write_dos("A:\\SUB\\S" + std::to_string(i), "y");
    EXPECT_TRUE(critical.codes.empty());
    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
    EXPECT_EQ(take(image, "SUB/S49"), "y");
}

TEST_F(PcWrites, AFullDisketteTakesWhatFits) {
    mkfs(image, 360);
    boot();
    std::string bytes = random_bytes(400000, 14);
    Result c = create("A:\\TOO.BIG");
    ASSERT_TRUE(c.ok());
    uint32_t stored = 0;
    for (size_t at = 0; at < bytes.size(); at += 15360) {
        Result w = write(c.r.ax, bytes.substr(at, 15360));
        ASSERT_TRUE(w.ok()) << "a full diskette is no error";
        stored += w.r.ax;
    }
    close(c.r.ax);
    EXPECT_EQ(stored, 362496u) << "every cluster of a 360K diskette";
    pc::Regs r;
    r.ax = 0x3600;
    r.dx = 1;
    EXPECT_EQ(call(r).r.bx, 0) << "no free cluster";
    EXPECT_EQ(named(0x3900, "A:\\DIR").error(), pc::doserr::ACCESS_DENIED) << "no cluster for a directory";
    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
    EXPECT_TRUE(same_bytes(take(image, "TOO.BIG"), bytes.substr(0, stored)));
    // Deleting it gives every cluster back.
    ASSERT_TRUE(named(0x4100, "A:\\TOO.BIG").ok());
    EXPECT_EQ(call(r).r.bx, 354);
    EXPECT_TRUE(fsck(image).clean());
}

// A parent keeps its file on the image open while a child program, a host process of its own,
// writes through the same handle and onto a file of its own: each sees what the other wrote and
// neither takes the other's clusters.
TEST_F(PcWrites, AParentAndItsChildShareTheImage) {
    mkfs(image, 1440);
    testing_support::write_file(m.drive_c() + "/PCTEST.EXE", pc::stub_text("PCTEST"));
    boot();
    uint16_t log = create("A:\\LOG.TXT").r.ax;
    write(log, "parent;");
    pc::Regs dup;
    dup.ax = 0x4600;  // the child's standard output is the same open file
    dup.bx = log;
    dup.cx = 1;
    ASSERT_TRUE(call(dup).ok());
    auto exec = [&](const std::string& tail) {
        pc::Memory& mem = pc::machine().mem;
        mem.write_asciiz(pc::DATA_SEGMENT, 0x0000, "C:\\PCTEST.EXE");
        mem.write8(pc::DATA_SEGMENT, 0x400, uint8_t(tail.size()));
        mem.write(pc::DATA_SEGMENT, 0x401, tail.data(), tail.size());
        mem.write8(pc::DATA_SEGMENT, uint16_t(0x401 + tail.size()), 0x0D);
        mem.write16(pc::DATA_SEGMENT, 0x300, 0);
        mem.write16(pc::DATA_SEGMENT, 0x302, 0x400);
        mem.write16(pc::DATA_SEGMENT, 0x304, pc::DATA_SEGMENT);
        pc::Regs r;
        r.ax = 0x4B00;
        r.ds = r.es = pc::DATA_SEGMENT;
        r.dx = 0;
        r.bx = 0x300;
        return call(r).ok();
    };
    ASSERT_TRUE(exec(" ECHO child"));
    ASSERT_TRUE(exec(" WRITE A:\\CHILD.TXT the child's own file"));
    std::string more = random_bytes(20000, 15);
    write(log, more);
    close(1);
    close(log);
    EXPECT_TRUE(critical.codes.empty());
    Verdict v = fsck(image);
    EXPECT_TRUE(v.clean()) << v.output;
    EXPECT_TRUE(same_bytes(take(image, "LOG.TXT"), "parent;child\r\n" + more));
    EXPECT_EQ(take(image, "CHILD.TXT"), "the child's own file");
}

}  // namespace
}  // namespace fat_test
