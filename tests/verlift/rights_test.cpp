// The rights check in this process, on a PC with a NetWare shell: a directory on a local drive is
// no network path, and passes.
#include <gtest/gtest.h>

#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "tests/support/machine.h"
#include "verlift/verlift.h"

namespace {

using namespace orvan;

TEST(RightsCheck, ALocalPathOfANetworkedPcPasses) {
    testing_support::TestMachine m(testing_support::config_with("", "", "[netware]\nshell = true\n"));
    m.boot_here();
    lib.MU = 1;
    disk.PGM_DIR = "C:\\ORVAN\\";
    shared.DATADRV = vl.DATA_DIR[0] = "C:\\ORVAN\\DATA0\\";
    EXPECT_NO_THROW(RIGHTS_CHECK());
    EXPECT_EQ(disk.SCRATCH, -2);  // the drive has no NetWare directory handle
}

}  // namespace
