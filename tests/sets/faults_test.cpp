// Faults on request: each changes its diskette, and only it, the way it says; a fault that
// names nothing of the sets is refused before anything is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "disklib/module_table.h"
#include "tests/sets/sets_fixture.h"

using namespace sets_test;
namespace fs = std::filesystem;

namespace {

// Each fault is on a different module, so no two meet in one set and each effect can be checked
// alone. Diskettes are numbered from 1 here, while the tests index them from 0: PB:2 is pb[1]. The
// two tests that use this list name its codes and diskettes themselves and must change with it.
const std::vector<std::string> FAULTS = {"other-stamp:PB:2", "no-id:GL:1", "no-markers:AR:1", "swapped:QX:2,3",
                                         "damaged:AP:1:PGMS\\APPOST.EXE", "protected:CV:1"};

std::vector<std::string> with_faults(std::vector<std::string> options) {
    for (const std::string& f : FAULTS) options.insert(options.end(), {"--fault", f});
    return options;
}

// The name is left out, as it says where a diskette lies and not what it holds.
bool same(const DisketteContents& a, const DisketteContents& b) {
    return a.label == b.label && a.type == b.type && a.write_protected == b.write_protected && a.damaged == b.damaged &&
           a.files == b.files;
}

TEST(Faults, EachChangesItsDisketteAsItSays) {
    TempDir dir;
    // Both runs take the same stamp; otherwise the identity files would differ throughout and hide
    // what the faults do.
    ASSERT_EQ(make_sets(dir / "clean", {"--type", "360K", "--stamp", STAMP}).status, 0);
    RunResult r = make_sets(dir / "faulty", with_faults({"--type", "360K", "--stamp", STAMP}));
    ASSERT_EQ(r.status, 0) << r.err;

    for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) {
        std::string code(row.MOD_CODE);
        std::vector<DisketteContents> clean = read_folders(dir / "clean/" + code), faulty = read_folders(dir / "faulty/" + code);
        ASSERT_EQ(faulty.size(), clean.size()) << code;
        for (size_t i = 0; i < clean.size(); ++i) {
            std::string where = code + " " + clean[i].name;
            // What is expected starts as the clean diskette, and a branch changes just the part
            // its fault may touch. The comparison after the branches then fails on any other
            // change, and on any change to a diskette without a fault.
            DisketteContents expected = clean[i];
            if (code == "PB" && i == 1) {
                Identity id = identity_of(*faulty[i].file("QPPLUS.ID"));
                EXPECT_EQ(id.stamp, "03-01-1989 08:00:00") << where;
                // The stamp is the first 19 characters, 10 of date, a space and 8 of time, so this
                // holds the rest of the identity file to the clean one. Only after that is the
                // faulty file taken over as expected.
                EXPECT_EQ(faulty[i].file("QPPLUS.ID")->substr(19), clean[i].file("QPPLUS.ID")->substr(19)) << where;
                expected.files["QPPLUS.ID"] = *faulty[i].file("QPPLUS.ID");
            } else if (code == "GL" && i == 0) {
                EXPECT_EQ(faulty[i].file("QPPLUS.ID"), nullptr) << where;
                expected.files.erase("QPPLUS.ID");
            } else if (code == "AR" && i == 0) {
                EXPECT_EQ(faulty[i].label, "AR DISK 1") << where;
                // The clean label would be OR3AR#1; the fault leaves one with neither the OR3 nor
                // the # in it.
                expected.label = "AR DISK 1";
            } else if (code == "QX" && (i == 1 || i == 2)) {
                expected = clean[i == 1 ? 2 : 1];  // DISK2 holds diskette 3, DISK3 diskette 2
                expected.name = clean[i].name;
                EXPECT_EQ(faulty[i].label, i == 1 ? "OR3QX#3" : "OR3QX#2") << where;
            } else if (code == "AP" && i == 0) {
                EXPECT_EQ(faulty[i].damaged, std::vector<std::string>{"PGMS\\APPOST.EXE"}) << where;
                // The files stay as expected from the clean run, so the damaged file must still
                // have all its bytes in the folder.
                expected.damaged = {"PGMS\\APPOST.EXE"};
            } else if (code == "CV" && i == 0) {
                EXPECT_TRUE(faulty[i].write_protected) << where;
                expected.write_protected = true;
            }
            // An empty list of differing files in the message points to the label, type,
            // protection or damage marks.
            EXPECT_TRUE(same(faulty[i], expected)) << where << ": " << ::testing::PrintToString(differing(faulty[i].files, expected.files));
        }
    }
}

// On images: the damaged file's sectors lie past the cut end, the others read; a protected image
// may not be written.
TEST(Faults, OnImages) {
    TempDir dir;
    RunResult r = make_sets(dir / "sets", with_faults({"--type", "720K", "--images"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // A whole 720K image is 737280 bytes. Diskette 1 must be shorter, and diskette 2, which has no
    // fault, must keep its full length.
    EXPECT_LT(fs::file_size(dir / "sets/AP/DISK1.IMG"), 737280u);
    EXPECT_EQ(fs::file_size(dir / "sets/AP/DISK2.IMG"), 737280u);
    for (std::string file : {"APENTRY.EXE", "APCHECKS.EXE", "AP1099.EXE"}) {
        RunResult copy = testing_support::run_host({"/usr/bin/mcopy", "-n", "-i", dir / "sets/AP/DISK1.IMG", "::PGMS/" + file, dir / file});
        EXPECT_EQ(copy.status, 0) << file << ": " << copy.err;
    }
    RunResult damaged = testing_support::run_host({"/usr/bin/mcopy", "-n", "-i", dir / "sets/AP/DISK1.IMG", "::PGMS/APPOST.EXE", dir / "APPOST.EXE"});
    // The test does not fix how the copy fails: mcopy may report an error, leave no file, or leave
    // one that is short or has other bytes. Only a copy that passes all four checks counts as
    // whole.
    bool whole = damaged.status == 0 && fs::exists(dir / "APPOST.EXE") && fs::file_size(dir / "APPOST.EXE") == 122880 &&
                 testing_support::read_file(dir / "APPOST.EXE").find("APPOST.EXE") != std::string::npos;
    EXPECT_FALSE(whole) << "APPOST.EXE read whole from the cut image";

    struct stat st;
    ASSERT_EQ(stat((dir / "sets/CV/DISK1.IMG").c_str(), &st), 0);
    // No one may write the CV image, while QX, which no protection fault names, keeps its owner's
    // write permission.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(stat((dir / "sets/QX/DISK1.IMG").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    std::vector<DisketteContents> pb = read_images(dir / "sets/PB"), qx = read_images(dir / "sets/QX");
    ASSERT_GE(pb.size(), 2u);
    // This run is given no stamp, so PB's second diskette is compared with its first and not with
    // a fixed date.
    EXPECT_NE(identity_of(*pb[1].file("QPPLUS.ID")).stamp, identity_of(*pb[0].file("QPPLUS.ID")).stamp);
    ASSERT_GE(qx.size(), 3u);
    EXPECT_EQ(qx[1].label, "OR3QX#3");
    EXPECT_EQ(qx[2].label, "OR3QX#2");
    EXPECT_EQ(read_images(dir / "sets/GL")[0].file("QPPLUS.ID"), nullptr);
    EXPECT_EQ(read_images(dir / "sets/AR")[0].label, "AR DISK 1");
}

TEST(Faults, OnesThatNameNothingAreRefused) {
    struct Case {
        std::string fault, message;
    } cases[] = {
        {"lost:QX:1", "no such fault"},
        {"no-id:XX:1", "no set has the module code XX"},
        {"no-id:QX:9", "the QX set has 2 diskettes, no diskette 9"},
        {"no-id:QX:0", "\"0\" is no diskette number"},
        {"no-id:QX", "say no-id:CODE:N"},
        {"swapped:QX:2", "say swapped:CODE:N,M"},
        {"swapped:QX:1,1", "cannot swap places with itself"},
        {"swapped:QX:1,7", "no diskette 7"},
        {"damaged:AP:1", "say damaged:CODE:N:FILE"},
        {"damaged:AP:1:PGMS\\NONE.EXE", "diskette 1 of the AP set has no PGMS\\NONE.EXE"},
        {"damaged:AP:2:PGMS\\APENTRY.EXE", "diskette 2 of the AP set has no PGMS\\APENTRY.EXE"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The type is fixed because the messages depend on it: on 1.44M the QX set has 2
        // diskettes, so 9 and 7 do not exist, and APENTRY.EXE is not on AP's second.
        RunResult r = make_sets(dir / "sets", {"--type", "1.44M", "--fault", c.fault});
        EXPECT_EQ(r.status, 2) << c.fault;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.fault << ": " << r.err;
        // The whole temporary folder must be empty, so a partly written set beside the target
        // would fail too.
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.fault;
    }
    // a damaged file named as the diskette's own directory shows it, / and \ alike
    EXPECT_EQ(make_sets(dir / "ok", {"--type", "1.44M", "--fault", "damaged:ap:1:pgms/appost.exe"}).status, 0);
    // The module code is also taken in lower case, and the mark is kept in the diskette's own
    // spelling.
    EXPECT_EQ(read_folders(dir / "ok/AP")[0].damaged, std::vector<std::string>{"PGMS\\APPOST.EXE"});
}

}  // namespace
