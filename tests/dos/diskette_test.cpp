// A diskette in A: with a label, the write-protect tab and a file on bad sectors: what the file
// services give the program's int 24h handler and what they return after its answer.
#include <algorithm>

#include "pc/machine.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using testing_support::read_file;
namespace doserr = pc::doserr;

class Diskette : public DosTest {
protected:
    Diskette() : DosTest(config_with("# disk = \"diskettes/kit\"", "disk = \"diskettes/kit\"")) {
        m.diskette("diskettes/kit", {.label = "ORVAN DISK1",
                                     .type = "360K",
                                     .write_protected = true,
                                     .damaged = {"BAD.DAT"},
                                     .files = {{"GOOD.DAT", "good bytes"}, {"BAD.DAT", "bad bytes"}}});
    }
    void SetUp() override {
        DosTest::SetUp();
        handler.install();
    }
    CriticalRecorder handler;
};

TEST_F(Diskette, LabelWithABlankShowsItsDot) {
    ASSERT_TRUE(find_first("A:*.*", pc::attr::VOLUME).ok());
    EXPECT_EQ(found().name, "ORVAN DI.SK1");
    EXPECT_EQ(found().attr, pc::attr::VOLUME);
    EXPECT_TRUE(handler.codes.empty());
    std::vector<std::string> all = find_all("A:\\*.*", 0x3F);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "ORVAN DI.SK1");
    std::sort(all.begin() + 1, all.end());
    EXPECT_EQ(all, std::vector<std::string>({"ORVAN DI.SK1", "BAD.DAT", "GOOD.DAT"}));
}

TEST_F(Diskette, WritesToAProtectedDisketteAskTheHandler) {
    Result o = open("A:\\GOOD.DAT", 2);
    ASSERT_TRUE(o.ok()) << "a protected diskette opens for writing; its writes fail";
    Result w = write(o.r.ax, "changed");
    EXPECT_EQ(w.error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(handler.codes, std::vector<int>({0})) << "write protect";

    handler.answer = 0;  // ignore: DOS goes on as if the write had worked
    w = write(o.r.ax, "changed");
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.r.ax, 7);
    EXPECT_EQ(seek(o.r.ax, 1, 0).r.ax, 7);
    close(o.r.ax);
    EXPECT_EQ(read_file(m.path("diskettes/kit/GOOD.DAT")), "good bytes") << "nothing reached the diskette";

    handler.answer = 3;
    handler.codes.clear();
    EXPECT_EQ(create("A:\\NEW.DAT").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(named(0x4100, "A:\\GOOD.DAT").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(named(0x3900, "A:\\DIR").error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(handler.codes, std::vector<int>({0, 0, 0}));
    EXPECT_FALSE(testing_support::exists(m.path("diskettes/kit/NEW.DAT")));
    EXPECT_TRUE(testing_support::exists(m.path("diskettes/kit/GOOD.DAT")));
}

TEST_F(Diskette, ADamagedFileFailsItsRead) {
    std::string got;
    uint16_t good = open("A:\\GOOD.DAT", 0).r.ax;
    ASSERT_TRUE(read(good, 100, &got).ok());
    EXPECT_EQ(got, "good bytes");
    uint16_t bad = open("A:\\BAD.DAT", 0).r.ax;
    EXPECT_EQ(read(bad, 100).error(), doserr::FAIL_ON_INT24);
    EXPECT_EQ(handler.codes, std::vector<int>({pc::deverr::DATA_ERROR}));
}

TEST_F(Diskette, FreeSpaceOfA360KDiskette) {
    pc::Regs r;
    r.ax = 0x3600;
    r.dx = 1;
    Result s = call(r);
    ASSERT_NE(s.r.ax, 0xFFFF);
    EXPECT_EQ(uint64_t(s.r.ax) * s.r.cx * s.r.dx, 362496u);
}

}  // namespace
}  // namespace dos_test

namespace dos_test {
namespace {

// A diskette's root directory holds as many entries as its type has, the volume label one of
// them: a create or a make-directory in a full root is refused (5), as DOS 3.3 refuses it, where
// a subdirectory still takes more.
TEST(DisketteRoot, AFullRootRefusesANewEntry) {
    struct Case {
        const char* type;
        const char* label;
        int entries;  // the root's, the label included
    } cases[] = {{"360K", "FULL", 112}, {"720K", "", 112}, {"1.2M", "", 224}, {"1.44M", "A LABEL", 224}};
    for (const Case& c : cases) {
        testing_support::TestMachine m(testing_support::config_with("# disk = \"diskettes/kit\"", "disk = \"diskettes/kit\""));
        testing_support::Diskette d{.label = c.label, .type = c.type};
        int files = c.entries - (c.label[0] ? 1 : 0) - 2;  // SUB, and one place left
        for (int i = 0; i < files; ++i) d.files["F" + std::to_string(i) + ".DAT"] = "x";
        d.files["SUB/IN.DAT"] = "x";
        m.diskette("diskettes/kit", d);
        m.boot_here();
        auto call = [](uint16_t ax, const std::string& name) { return dos_calls::error_of(dos_calls::named(ax, name)); };
        auto rename = [](const std::string& from, const std::string& to) {
            dos_calls::mem().write_asciiz(pc::DATA_SEGMENT, dos_calls::NAME2_AT, to);
            dos_calls::mem().write_asciiz(pc::DATA_SEGMENT, dos_calls::NAME_AT, from);
            pc::Regs r;
            r.ax = 0x5600;
            r.ds = r.es = pc::DATA_SEGMENT;
            r.dx = dos_calls::NAME_AT;
            r.di = dos_calls::NAME2_AT;
            return dos_calls::error_of(dos_calls::dos(r));
        };
        ASSERT_EQ(call(0x3C00, "A:\\LAST.DAT"), 0) << c.type << ": the last place";
        EXPECT_EQ(call(0x3C00, "A:\\ONE.MOR"), doserr::ACCESS_DENIED) << c.type;
        EXPECT_EQ(call(0x5B00, "A:\\ONE.MOR"), doserr::ACCESS_DENIED) << c.type;
        EXPECT_EQ(call(0x3900, "A:\\NEWDIR"), doserr::ACCESS_DENIED) << c.type;
        EXPECT_FALSE(testing_support::exists(m.path("diskettes/kit/ONE.MOR"))) << c.type;
        EXPECT_FALSE(testing_support::exists(m.path("diskettes/kit/NEWDIR"))) << c.type;
        EXPECT_EQ(call(0x3C00, "A:\\LAST.DAT"), 0) << c.type << ": a file there is written over in its place";
        EXPECT_EQ(call(0x3C00, "A:\\SUB\\MORE.DAT"), 0) << c.type << ": a subdirectory grows";
        // A move into the full root needs a new entry there; a rename in the root does not.
        EXPECT_EQ(rename("A:\\SUB\\MORE.DAT", "A:\\MORE.DAT"), doserr::ACCESS_DENIED) << c.type;
        EXPECT_EQ(rename("A:\\LAST.DAT", "A:\\RENAMED.DAT"), 0) << c.type;
        // A place freed is taken again.
        EXPECT_EQ(call(0x4100, "A:\\F0.DAT"), 0) << c.type;
        EXPECT_EQ(call(0x3900, "A:\\NEWDIR"), 0) << c.type;
    }
}

}  // namespace
}  // namespace dos_test
