// The demo installation (`orvanpc demo --prepare`) converted by VERLIFT with the demo's own key
// script, up to the program diskettes: the script's screens hold, and each of the three data
// directories ends converted and re-indexed.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/harness.h"

namespace {

using namespace testing_support;

TEST(DemoInstallation, TheDemoScriptConvertsItsThreeDataDirectories) {
    TempDir dir;
    std::string machine = dir / "demo";
    RunResult prepared = orvanpc({"demo", "--prepare", machine});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    // the script's sections before the program diskettes
    std::string script = read_file(source_dir() + "/tools/demo_conversion.keys");
    size_t loading = script.find("# --- Ready to mount the program diskettes");
    ASSERT_NE(loading, std::string::npos);
    write_file(dir / "keys.txt", script.substr(0, loading));
    RunResult run = orvanpc({"run", "--keys", dir / "keys.txt", "--", "VERLIFT"}, machine);
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    for (const char* data : {"DATA0", "DATA1", "DATA2"}) {
        std::string folder = machine + "/drives/C/ORVAN/" + data;
        bool index = false, marker = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            std::string ext = name.substr(name.find('.') + 1);
            EXPECT_TRUE(ext != "OLD" || name == "MOSPOT.OLD") << data << " " << name;
            EXPECT_TRUE(ext != "EXE" && ext != "COM" && ext != "ARC" && ext != "BAT") << data << " " << name;
            EXPECT_TRUE(name.rfind("ORVANTRM.", 0) != 0 && name.rfind("AU", 0) != 0) << data << " " << name;
            EXPECT_NE(name, "BAD.BAD") << data;
            index = index || name == "ORVANOPR.IDX";
            marker = marker || name == "CONVERT.TMP";
        }
        EXPECT_TRUE(index) << data;
        EXPECT_TRUE(marker) << data;
        EXPECT_EQ(read_file(folder + "/GLCONTRL.DAT").rfind("ORVAN3 GLCONTRL.OLD\r\n", 0), 0u) << data;
    }
    EXPECT_TRUE(exists(machine + "/drives/C/OK.OK"));
}

}  // namespace
