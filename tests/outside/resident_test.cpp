// RB4, MARK and RELEASE: the RB4 vector as the kit reads it, the memory resident programs hold,
// and RELEASE taking back exactly what was made resident after the last MARK.
#include "outside/resident.h"
#include "tests/outside/standin_fixture.h"

using outside_test::StandInTest;

namespace {

constexpr uint16_t RB4_PARAGRAPHS = 0x0A00;

class Resident : public StandInTest {
protected:
    // The kit's own test: the vector's segment and the word at 4n+4 are both non-zero.
    bool rb4_at(int n) { return mem().vector(uint8_t(n)).seg != 0 && mem().read16(uint32_t(n) * 4 + 4) != 0; }
};

// A machine with less free memory than RB4 holds.
class ResidentSmallMemory : public StandInTest {
protected:
    ResidentSmallMemory() : StandInTest(outside_test::config_with("free_memory = 400000", "free_memory = 30000")) {}
};

}  // namespace

TEST_F(Resident, Rb4LoadsAtTheInterruptAskedForAndStaysResident) {
    struct Case {
        std::string tail;
        int n;
    } cases[] = {{"", 124}, {"   ", 124}, {"100", 100}, {"/INT=90", 90}, {"/int=254", 254}};
    for (const Case& c : cases) {
        m.boot_here();
        uint16_t free_before = free_paragraphs();
        EXPECT_EQ(run("RB4.COM", c.tail), 0) << c.tail;
        EXPECT_EQ(exit_type(), 3) << c.tail;
        EXPECT_TRUE(rb4_at(c.n)) << c.tail;
        EXPECT_EQ(free_paragraphs(), free_before - RB4_PARAGRAPHS) << c.tail;
        EXPECT_NE(screen().find("RESBTREE (RB4) loaded at interrupt " + std::to_string(c.n)), std::string::npos);
    }
}

TEST_F(Resident, Rb4RefusesToLoadWithErrorLevel1) {
    EXPECT_EQ(run("RB4.COM", ""), 0);
    uint16_t free_before = free_paragraphs();
    std::vector<pc::FarPtr> table = vectors();
    struct Case {
        std::string tail, message;
    } cases[] = {
        {"", "RB4: already loaded at interrupt 124"},
        {"/INT=124", "RB4: already loaded at interrupt 124"},
        {"89", "the interrupt must be a number from 90 to 254"},
        {"/INT=255", "the interrupt must be a number from 90 to 254"},
        {"12A", "the interrupt must be a number from 90 to 254"},
        {"/INT=1000", "the interrupt must be a number from 90 to 254"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("RB4.COM", c.tail), 1) << c.tail;
        EXPECT_NE(screen().find(c.message), std::string::npos) << c.tail << "\n" << screen();
    }
    m.write("FAIL.RB4", "");
    EXPECT_EQ(run("RB4.COM", "100"), 1);
    EXPECT_NE(screen().find("FAIL.RB4 asks for a failed load"), std::string::npos);
    EXPECT_EQ(free_paragraphs(), free_before);
    EXPECT_TRUE(vectors() == table);
}

TEST_F(ResidentSmallMemory, Rb4NeedsItsMemory) {
    EXPECT_EQ(run("RB4.COM", ""), 1);
    EXPECT_FALSE(mem().vector(124).seg != 0);
    EXPECT_NE(screen().find("RB4: not enough memory"), std::string::npos);
}

TEST_F(Resident, ReleaseTakesBackWhatWasMadeResidentAfterMark) {
    uint16_t free_at_start = free_paragraphs();
    std::vector<pc::FarPtr> table = vectors();
    EXPECT_EQ(run("MARK.COM", ""), 0);
    EXPECT_EQ(exit_type(), 3);
    EXPECT_EQ(run("RB4.COM", ""), 0);
    EXPECT_TRUE(rb4_at(124));
    EXPECT_EQ(free_paragraphs(), free_at_start - outside::MARK_PARAGRAPHS - RB4_PARAGRAPHS);

    EXPECT_EQ(run("RELEASE.COM", ""), 0);
    EXPECT_FALSE(rb4_at(124));
    EXPECT_TRUE(vectors() == table);
    EXPECT_EQ(free_paragraphs(), free_at_start);
    // RB4 loads again, as the next data directory's batch file needs it to
    EXPECT_EQ(run("RB4.COM", ""), 0);
    EXPECT_TRUE(rb4_at(124));
}

TEST_F(Resident, MarksNestAndEachReleaseGoesBackOne) {
    EXPECT_EQ(run("RB4.COM", "100"), 0);  // loaded before any mark: stays
    uint16_t free_at_start = free_paragraphs();
    EXPECT_EQ(run("MARK.COM", ""), 0);
    EXPECT_EQ(run("RB4.COM", "110"), 0);
    uint16_t free_at_second = free_paragraphs();
    EXPECT_EQ(run("MARK.COM", ""), 0);
    EXPECT_EQ(run("RB4.COM", "120"), 0);

    EXPECT_EQ(run("RELEASE.COM", ""), 0);
    EXPECT_FALSE(rb4_at(120));
    EXPECT_TRUE(rb4_at(110));
    EXPECT_EQ(free_paragraphs(), free_at_second);
    EXPECT_EQ(run("RELEASE.COM", ""), 0);
    EXPECT_FALSE(rb4_at(110));
    EXPECT_TRUE(rb4_at(100));
    EXPECT_EQ(free_paragraphs(), free_at_start);

    std::vector<pc::FarPtr> table = vectors();
    EXPECT_EQ(run("RELEASE.COM", ""), 1);  // no mark left
    EXPECT_NE(screen().find("RELEASE: no mark found; nothing released"), std::string::npos);
    EXPECT_TRUE(rb4_at(100));
    EXPECT_TRUE(vectors() == table);
    EXPECT_EQ(free_paragraphs(), free_at_start);
}

TEST_F(Resident, ReleaseIgnoresAVectorThatPointsAtNoMark) {
    // Something else at MARK's vector: RB4's block, which holds no mark, or a mark's record in
    // memory that no resident program holds.
    for (uint16_t seg : {uint16_t(0x4000), uint16_t(0x9000)}) {
        mem().write(0x9000, 0, outside::MARK_SIGNATURE, sizeof outside::MARK_SIGNATURE);
        mem().set_vector(outside::MARK_VECTOR, {seg, 0});
        EXPECT_EQ(run("RB4.COM", ""), 0);
        EXPECT_EQ(run("RELEASE.COM", ""), 1) << seg;
        EXPECT_TRUE(rb4_at(124)) << seg;
        m.boot_here();
    }
}
