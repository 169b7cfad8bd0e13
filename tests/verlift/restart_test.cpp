// The restart question and the load-progress record in this process: the flags read from the
// record or chosen from the data file's marks, and the record written from them.
#include <gtest/gtest.h>

#include "common/parmblock.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "pc/machine.h"
#include "tests/support/machine.h"
#include "tools/fixture.h"
#include "verlift/verlift.h"

namespace {

using namespace orvan;

class Restart : public ::testing::Test {
protected:
    void SetUp() override {
        console = &m.boot_here();
        vl = VerliftVars{};
        MODULE_TABLE_CREATE();
        disk.PGM_DIR = "C:\\ORVAN\\";
        shared.DATADRV = "C:\\ORVAN\\DATA0\\";
        fixture::write_data_folder(m.host(shared.DATADRV),
                                   fixture::parse_description("modules = [\"PB\", \"GL\"]\nmarks = [\"PB\", \"GL\", \"QP\"]\n"));
    }
    void key(char c) { console->keys.push_back(pc::Key{uint8_t(c), 0}); }
    std::string flags() const {
        std::string f;
        for (int i = 0; i <= 12; ++i) f += std::string(vl.MOD_SEL[size_t(i)] ? "Y" : "N") + (vl.MOD_DONE[size_t(i)] ? "Y" : "N");
        return f;
    }
    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

TEST_F(Restart, WithoutARecordTheModulesComeFromTheDataFile) {
    RESTART_ASK();
    EXPECT_FALSE(vl.RESTART);
    // System always, PB and GL by their marks, the QP link never
    EXPECT_EQ(flags(), "YNYNNNNNNNNNNNYNNNNNNNNNNN");
    EXPECT_EQ(vl.SEL_SIZE, 1855488 + 1388544);
    PROGRESS_WRITE();
    EXPECT_EQ(m.read("C:\\ORVAN\\IUNEWMST.NM3"), "YNYNNNNNNNNNNNYNNNNNNNNNNN" + std::string(24, ' '));
}

TEST_F(Restart, ARestartTakesTheRecordsFlags) {
    // General Ledger selected and loaded, Media Billing selected; System's own flag counts not
    m.write("C:\\ORVAN\\IUNEWMST.NM3", "NNNNynNNNNNNNNYYNNNNNNNNNN" + std::string(24, ' '));
    key('x');
    key('y');
    RESTART_ASK();
    EXPECT_TRUE(vl.RESTART);
    EXPECT_EQ(flags(), "YNNNYNNNNNNNNNYYNNNNNNNNNN");

    // "N": chosen from the data again, nothing loaded
    key('n');
    RESTART_ASK();
    EXPECT_FALSE(vl.RESTART);
    EXPECT_EQ(flags(), "YNYNNNNNNNNNNNYNNNNNNNNNNN");
}

TEST_F(Restart, ARecordCutShortTellsNothingLoaded) {
    // empty, as a run killed between making the file and writing it leaves it; or cut short
    for (const std::string& record : {std::string(), std::string("YYYYNN")}) {
        m.write("C:\\ORVAN\\IUNEWMST.NM3", record);
        key('y');
        RESTART_ASK();
        EXPECT_TRUE(vl.RESTART);
        // the data's modules, none loaded: the restart loads them all, not System alone
        EXPECT_EQ(flags(), "YNYNNNNNNNNNNNYNNNNNNNNNNN") << record;
    }
}

}  // namespace
