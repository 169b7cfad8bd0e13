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
