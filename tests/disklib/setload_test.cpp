// Loading diskette sets as an operator does it: DISKTEST's LOAD.SET through `orvanpc run`, with
// the release-3 sets that `orvanpc sets` writes (some with its faults), diskettes put in by the key
// script at each request, and the files the load leaves in C:\ORVAN compared with the set's own.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disklib/set_identity.h"
#include "tests/support/machine.h"

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::read_file;

namespace {

constexpr const char* STAMP = "03-01-1990 08:00:00";

// A machine with C: (32M, or the size given) and a 1.2M drive A:, the stubs of COMMAND and
// DISKTEST in C:\ and an empty C:\ORVAN; the release-3 sets in the folder sets/ of the machine.
class SetLoad : public ::testing::Test {
protected:
    explicit SetLoad(const std::string& c_size = "32M", const std::string& more = "")
        : m(testing_support::config_with("size = \"32M\"", "size = \"" + c_size + "\"", more)) {}

    void SetUp() override {
        m.stubs("C:\\", {"COMMAND", "DISKTEST"});
        fs::create_directories(m.host("C:\\ORVAN"));
    }

    // The sets in the machine's folder (sets/, or another), with these faults of the set maker.
    void make_sets(const std::vector<std::string>& faults = {}, const std::string& folder = "sets") {
        std::vector<std::string> args{"sets", "--stamp", STAMP};
        for (const std::string& f : faults) args.insert(args.end(), {"--fault", f});
        args.push_back(m.path(folder));
        auto r = testing_support::orvanpc(args);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // The host folder of diskette n of a set.
    std::string diskette(const std::string& code, int n) const {
        return m.path("sets/" + code + "/DISK" + std::to_string(n));
    }
    int diskettes(const std::string& code) const {
        int n = 0;
        while (fs::exists(diskette(code, n + 1))) ++n;
        return n;
    }
    // The key script's item that puts diskette n of a set into A:.
    static std::string insert(const std::string& code, int n, const std::string& folder = "sets") {
        return "{insert A: " + folder + "/" + code + "/DISK" + std::to_string(n) + "} ";
    }

    // The files of a set's directory ("PGMS" or "" for the root) as a whole load leaves them: a
    // file that a diskette's QPPLUS.ID continues gets the next diskette's part appended.
    std::map<std::string, std::string> whole_set(const std::string& code, const std::string& dir) const {
        std::map<std::string, std::string> files;
        std::string continued;
        for (int n = 1; n <= diskettes(code); ++n) {
            fs::path folder = fs::path(diskette(code, n)) / dir;
            for (const auto& e : fs::directory_iterator(folder)) {
                std::string name = e.path().filename().string();
                if (!e.is_regular_file() || name == "QPPLUS.ID" || name[0] == '.') continue;
                std::string bytes = read_file(e.path().string());
                if (name == continued) files[name] += bytes;
                else files[name] = bytes;
            }
            std::string id = read_file(diskette(code, n) + "/QPPLUS.ID");
            continued = id.size() > 20 ? id.substr(20, id.find('\0', 20) - 20) : "";
        }
        return files;
    }

    // The files in C:\ORVAN.
    std::map<std::string, std::string> loaded() const {
        std::map<std::string, std::string> files;
        for (const std::string& name : m.list("C:\\ORVAN")) files[name] = m.read("C:\\ORVAN\\" + name);
        return files;
    }

    // Names whose bytes differ between what was loaded and what should have been.
    static std::vector<std::string> differing(const std::map<std::string, std::string>& got,
                                              const std::map<std::string, std::string>& want) {
        std::vector<std::string> out;
        for (const auto& [name, bytes] : want) {
            auto it = got.find(name);
            if (it == got.end()) out.push_back(name + " missing");
            else if (it->second != bytes) out.push_back(name + " " + std::to_string(it->second.size()) + " bytes, not " +
                                                        std::to_string(bytes.size()));
        }
        for (const auto& [name, bytes] : got)
            if (!want.count(name)) out.push_back(name + " not of the set");
        return out;
    }

    testing_support::TestMachine m;
};

const std::vector<std::string> NONE;

// A line of the progress list on a screen: the row between the frame's sides, trailing blanks cut.
std::string list_line(const testing_support::Screen& s, int row) {
    const std::string bar = "\xE2\x95\x91";  // ║
    const std::string& r = s.row(row);
    size_t from = r.find(bar), to = r.rfind(bar);
    if (from == std::string::npos || to == from) return "(no box on row " + std::to_string(row) + ")";
    std::string line = r.substr(from + bar.size(), to - from - bar.size());
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

int64_t mtime(const std::string& host_path) {
    struct stat st;
    return ::stat(host_path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

class SmallDisk : public SetLoad {
protected:
    SmallDisk() : SetLoad("1M") {}
};

}  // namespace

TEST_F(SetLoad, ASplitFileIsAppendedAcrossTheDisketteChange) {
    make_sets();
    ASSERT_EQ(diskettes("GL"), 2);
    std::string id = read_file(diskette("GL", 1) + "/QPPLUS.ID");
    ASSERT_EQ(id.substr(20, 10), std::string("GLLIB.OVL") + '\0') << "diskette 1 continues GLLIB.OVL on diskette 2";

    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                      insert("GL", 1) + "ENTER " + insert("GL", 2) + "ENTER");
    ASSERT_EQ(r.status, 0) << r;
    ASSERT_EQ(r.screens.size(), 3u) << "two requests, then the end";
    const auto& first = r.screens[0];
    EXPECT_TRUE(first.shows(25, 13, "Press <Enter> when General Ledger diskette #1 is loaded.")) << first;
    EXPECT_TRUE(first.shows(21, 30, "(press <Esc> to quit)")) << first;
    EXPECT_TRUE(r.screens[1].shows(25, 13, "Press <Enter> when General Ledger diskette #2 is loaded.")) << r.screens[1];

    EXPECT_EQ(differing(loaded(), whole_set("GL", "PGMS")), NONE);
    EXPECT_EQ(m.read("C:\\ORVAN\\GLLIB.OVL").size(), fs::file_size(diskette("GL", 1) + "/PGMS/GLLIB.OVL") +
                                                         fs::file_size(diskette("GL", 2) + "/PGMS/GLLIB.OVL"));
    for (std::string name : {"GLPOST.EXE", "GLSTMT.EXE"})
        EXPECT_NEAR(double(mtime(m.host("C:\\ORVAN\\" + name))), double(mtime(diskette("GL", 1) + "/PGMS/" + name)), 2)
            << name << ": the source's date and time";

    const auto& end = r.last();
    EXPECT_TRUE(end.shows(20, 1, "LOADSET 0 0 2")) << end;
    EXPECT_TRUE(end.shows(4, 2, "\xE2\x95\x94")) << "the working box\n" << end;  // ╔
    std::map<std::string, int> listed;  // name -> rows
    for (int row = 5; row <= 18; ++row)
        for (const auto& [name, bytes] : loaded())
            if (list_line(end, row) == name) ++listed[name];
    EXPECT_EQ(listed.size(), loaded().size()) << "every file listed\n" << end;
    EXPECT_EQ(listed["GLLIB.OVL"], 2) << "the split file for each part\n" << end;
    EXPECT_EQ(end.row(25), "");
    EXPECT_EQ(end.row(21), "");
    EXPECT_EQ(end.row(23), "") << "the progress bar gone";
    EXPECT_EQ(end.row(24), "") << "the Copying line gone";
}

TEST_F(SetLoad, TheSystemSetLoadsInTwoPassesAndTheLastMarkEndsEachWithoutARequest) {
    make_sets();
    ASSERT_EQ(diskettes("QX"), 2);
    // the first pass (the root) ends with diskette 1, which carries the last mark; the second
    // (PGMS) starts with it in the drive and asks for diskette 2 only; diskette 2's mark ends it
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\*.* C:\\ORVAN 0 + LOADSET A:\\PGMS\\*.* C:\\ORVAN 0 DISKIN PGMS",
                      insert("QX", 1) + "ENTER " + insert("QX", 2) + "{expect 25 \"System diskette #2 is loaded.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(r.count("key ENTER"), 2);
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 1  LOADSET 0 0 2")) << r.last();
    std::map<std::string, std::string> want = whole_set("QX", "PGMS");
    for (const auto& [name, bytes] : whole_set("QX", "")) want[name] = bytes;
    EXPECT_TRUE(want.count("ORVMENU$.EXE"));
    EXPECT_EQ(differing(loaded(), want), NONE);
}

// A wrong diskette between diskette 1, which names the split file, and diskette 2 leaves the
// split file's name as diskette 1 gave it: the second part is appended, not written over the first.
TEST_F(SetLoad, AWrongDisketteBetweenThePartsOfASplitFileLosesNothing) {
    make_sets({"other-stamp:PB:2", "no-id:AP:2"});
    struct Wrong {
        std::string what, diskette, message, then;
    } wrongs[] = {
        {"another set", insert("PB", 1), "This disk from a different set.  Press <Esc>.",
         "Remove this diskette and replace with #2, then press <Enter>."},
        {"diskette 1 again", insert("GL", 1), "Must be disk #2 of the set.  Press <Esc>.",
         "Remove diskette #1 and replace with #2, then press <Enter>."},
        {"another stamp", insert("PB", 2), "(0) This diskette is not part of the set.  Press <Enter>.",
         "Press <Enter> when General Ledger diskette #2 is loaded."},
        {"no identity file", insert("AP", 2), "(258) This diskette is not part of the set.  Press <Enter>.",
         "Press <Enter> when General Ledger diskette #2 is loaded."},
    };
    for (const Wrong& w : wrongs) {
        fs::remove_all(m.host("C:\\ORVAN"));
        fs::create_directories(m.host("C:\\ORVAN"));
        Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                          insert("GL", 1) + "ENTER " + w.diskette + "ENTER {expect 25 \"" + w.message + "\"} ENTER " +
                              "{expect 25 \"" + w.then + "\"} " + insert("GL", 2) + "ENTER");
        ASSERT_EQ(r.status, 0) << w.what << "\n" << r;
        EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 2")) << w.what << "\n" << r.last();
        EXPECT_EQ(differing(loaded(), whole_set("GL", "PGMS")), NONE) << w.what;
    }
}

// Each wrong diskette put in where a diskette of the General Ledger (or, for the missing
// markers, of the Accounts Receivable) set is expected: its message on row 25, then what follows
// it, after which the right diskette completes the load.
TEST_F(SetLoad, EachWrongDisketteIsToldAndAskedAgain) {
    make_sets();
    make_sets({"no-markers:AR:1", "other-stamp:PB:2", "no-id:GL:2"}, "faulty");
    struct Wrong {
        std::string what;
        int module;
        std::string code;
        std::string before;  // the keys that bring the load to the request
        std::string wrong;   // the diskette put in
        std::string message, then;  // the message, and the request that follows it
    } wrongs[] = {
        {"no markers", 3, "AR", "", insert("AR", 1, "faulty"), "Not an Orvan diskette.  Press <Esc>.",
         "Remove this diskette and replace with #1, then press <Enter>."},
        {"another set", 7, "GL", "", insert("PB", 1), "This disk from a different set.  Press <Esc>.",
         "Remove this diskette and replace with #1, then press <Enter>."},
        {"another number", 7, "GL", "", insert("GL", 2), "Must be disk #1 of the set.  Press <Esc>.",
         "Remove diskette #2 and replace with #1, then press <Enter>."},
        {"another stamp", 1, "PB", insert("PB", 1) + "ENTER ", insert("PB", 2, "faulty"),
         "(0) This diskette is not part of the set.  Press <Enter>.",
         "Press <Enter> when Production Billing diskette #2 is loaded."},
        {"no identity file", 7, "GL", insert("GL", 1) + "ENTER ", insert("GL", 2, "faulty"),
         "(258) This diskette is not part of the set.  Press <Enter>.",
         "Press <Enter> when General Ledger diskette #2 is loaded."},
    };
    for (const Wrong& w : wrongs) {
        fs::remove_all(m.host("C:\\ORVAN"));
        fs::create_directories(m.host("C:\\ORVAN"));
        int wanted = w.before.empty() ? 1 : 2;
        std::string rest;
        for (int n = wanted + 1; n <= diskettes(w.code); ++n) rest += insert(w.code, n) + "ENTER ";
        Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN " + std::to_string(w.module),
                          w.before + w.wrong + "ENTER {expect 25 \"" + w.message + "\"} ENTER {expect 25 \"" + w.then +
                              "\"} " + insert(w.code, wanted) + "ENTER " + rest);
        ASSERT_EQ(r.status, 0) << w.what << "\n" << r;
        EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 " + std::to_string(diskettes(w.code)))) << w.what << "\n" << r.last();
        EXPECT_EQ(differing(loaded(), whole_set(w.code, "PGMS")), NONE) << w.what;
        EXPECT_GE(r.beeps(), 1) << w.what;
    }
}

TEST_F(SetLoad, EscapeAtTheExchangeRequestAsksForTheDiskette) {
    make_sets();
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                      insert("GL", 2) + "ENTER ENTER {expect 25 \"Remove diskette #2 and replace with #1\"} ESC "
                                        "{expect 25 \"General Ledger diskette #1 is loaded.\"} ESC");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 1 -2 0")) << r.last();
    EXPECT_EQ(r.last().row(25), "") << "the operator quit: the report shows nothing";
    EXPECT_EQ(m.list("C:\\ORVAN"), NONE);
}

TEST_F(SetLoad, EscapeAtTheFirstRequestCopiesNothing) {
    make_sets();
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7", insert("GL", 1) + "ESC");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 1 ")) << r.last();
    EXPECT_EQ(m.list("C:\\ORVAN"), NONE);
    EXPECT_EQ(list_line(r.last(), 5), "");
    for (int row : {21, 23, 24, 25}) EXPECT_EQ(r.last().row(row), "") << row;
}

// Esc between two blocks of a copy: the part copied so far stays, with the source's date and time,
// and is listed; the load ends with RC 1 and asks for nothing more.
TEST_F(SetLoad, EscapeDuringACopyKeepsThePartCopiedAndListsIt) {
    make_sets();
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7", insert("GL", 1) + "ENTER {typeahead ESC}");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 1 0 1")) << r.last();
    std::vector<std::string> copied = m.list("C:\\ORVAN");
    ASSERT_EQ(copied.size(), 1u);
    std::string name = copied[0];
    std::string source = read_file(diskette("GL", 1) + "/PGMS/" + name);
    ASSERT_GT(source.size(), 15360u);
    EXPECT_EQ(m.read("C:\\ORVAN\\" + name), source.substr(0, 15360)) << "one block of the buffer";
    EXPECT_NEAR(double(mtime(m.host("C:\\ORVAN\\" + name))), double(mtime(diskette("GL", 1) + "/PGMS/" + name)), 2);
    EXPECT_EQ(list_line(r.last(), 5), name);
    EXPECT_EQ(list_line(r.last(), 6), "");
}

TEST_F(SmallDisk, ADestinationShortOfRoomIsRefusedBeforeAnyFileIsCopied) {
    make_sets();
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                      insert("GL", 1) + "ENTER {expect 23 \"(RC =-9999   IORC = 0)\"} "
                                        "{expect 25 \"Not enough disk space.  Press <Esc>.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 1 0 0")) << r.last();
    EXPECT_EQ(m.list("C:\\ORVAN"), NONE);
    EXPECT_EQ(list_line(r.last(), 5), "");
}

// A damaged file on the diskette: the read fails (a data error), the partly written copy is
// deleted and the load ends with RC -7 and the copy's code -6, the files before it copied.
TEST_F(SetLoad, AFailedReadEndsTheLoadAndDeletesThePartlyWrittenFile) {
    make_sets({"damaged:GL:1:PGMS\\GLHELP.HLP"});
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                      insert("GL", 1) + "ENTER {expect 23 \"(RC =-7   IORC =-6)\"} "
                                        "{expect 25 \"R/W error SRC='A:' DEST='C:'.  Press <Esc>.\"} ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET -7 -6 1")) << r.last();
    EXPECT_FALSE(m.exists("C:\\ORVAN\\GLHELP.HLP"));
    std::map<std::string, std::string> want = whole_set("GL", "PGMS");
    for (const std::string& name : m.list("C:\\ORVAN")) {
        EXPECT_EQ(m.read("C:\\ORVAN\\" + name), want[name]) << name;
        EXPECT_LT(name, "GLHELP.HLP") << "only the files found before it";
    }
    EXPECT_FALSE(m.list("C:\\ORVAN").empty());
}

TEST_F(SetLoad, TheSameSourceAndDestinationAreRefusedBeforeAnythingIsAsked) {
    make_sets();
    for (std::string destination : {"A:\\PGMS", "a:\\pgms\\"}) {
        Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* " + destination + " 7",
                          insert("GL", 1) + "{expect 25 \"Internal error.  Press <Esc>.\"} ENTER");
        ASSERT_EQ(r.status, 0) << destination << "\n" << r;
        EXPECT_TRUE(r.last().shows(23, 1, "(RC =-14   IORC =")) << destination << "\n" << r.last();
        EXPECT_EQ(r.count("key ENTER"), 1) << "no diskette request";
        EXPECT_EQ(differing({}, {}), NONE);
    }
    EXPECT_EQ(read_file(diskette("GL", 1) + "/PGMS/GLPOST.EXE").size(), 131072u) << "the source untouched";
}

// The System set's second pass starts with diskette 1 in the drive (DISK.IN): its identity is
// read by the first search alone. When that diskette names a file that continues on diskette 2
// (the set maker never splits one there, a set may), the second part is appended to the first.
TEST_F(SetLoad, AFileContinuedFromADisketteTakenWithoutARequestKeepsItsFirstPart) {
    auto padding = [](char c, size_t n) { return std::string(n, c); };
    testing_support::Diskette one{.label = "OR3QX#1", .type = "1.2M"};
    one.files = {{"QPPLUS.ID", orvan::set_identity(STAMP, true, "QXLIB.OVL")},
                 {"ORVMENU$.EXE", padding('m', 20000)},
                 {"PGMS/QXA.EXE", padding('a', 30000)},
                 {"PGMS/QXLIB.OVL", padding('1', 40000)}};
    testing_support::Diskette two{.label = "OR3QX#2", .type = "1.2M"};
    two.files = {{"QPPLUS.ID", orvan::set_identity(STAMP, true, "")},
                 {"PGMS/QXLIB.OVL", padding('2', 25000)},
                 {"PGMS/QXZ.EXE", padding('z', 1000)}};
    m.diskette("sets/QX/DISK1", one);
    m.diskette("sets/QX/DISK2", two);

    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\*.* C:\\ORVAN 0 + LOADSET A:\\PGMS\\*.* C:\\ORVAN 0 DISKIN PGMS",
                      insert("QX", 1) + "ENTER " + insert("QX", 2) + "{expect 25 \"System diskette #2\"} ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 1  LOADSET 0 0 2")) << r.last();
    EXPECT_EQ(m.read("C:\\ORVAN\\QXLIB.OVL"), padding('1', 40000) + padding('2', 25000));
    EXPECT_EQ(m.read("C:\\ORVAN\\ORVMENU$.EXE"), padding('m', 20000));
    EXPECT_EQ(m.read("C:\\ORVAN\\QXZ.EXE"), padding('z', 1000));
}

// On a NetWare volume whose drives answer no free space, the room is its free directory entries:
// 100 at least, in multi-user mode.
class NetworkVolume : public SetLoad {
protected:
    NetworkVolume() : SetLoad("32M", "\n[netware]\nshell = true\nserver = \"server\"\n") {}
    void SetUp() override {
        testing_support::write_file(m.path("server/server.toml"), R"([[volume]]
name = "SYS"
blocks = 40000
free_directory_entries = 5000
free_space = "invalid drive"

[[volume]]
name = "VOL1"
blocks = 3000
free_directory_entries = 40
free_space = "invalid drive"
)");
        fs::create_directories(m.path("server/SYS/ORVAN"));
        fs::create_directories(m.path("server/VOL1/ORVAN"));
        SetLoad::SetUp();
    }
};

TEST_F(NetworkVolume, AVolumeWithoutFreeSpaceNeedsOneHundredDirectoryEntries) {
    make_sets();
    Outcome few = m.run("DISKTEST MAP M: VOL1:\\ORVAN + BOX + LOADSET A:\\PGMS\\*.* M:\\ORVAN 7 MU",
                        insert("GL", 1) + "ENTER {expect 25 \"Not enough directory entries, need 100.  Press <Esc>.\"} "
                                          "{expect 23 \"(RC =-9998   IORC = 0)\"} ENTER");
    ASSERT_EQ(few.status, 0) << few;
    EXPECT_TRUE(few.last().shows(20, 1, "LOADSET 1 0 0")) << few.last();
    EXPECT_TRUE(fs::is_empty(m.path("server/VOL1/ORVAN")));

    Outcome enough = m.run("DISKTEST MAP M: SYS:\\ORVAN + BOX + LOADSET A:\\PGMS\\*.* M:\\ORVAN 7 MU",
                           insert("GL", 1) + "ENTER " + insert("GL", 2) + "ENTER");
    ASSERT_EQ(enough.status, 0) << enough;
    EXPECT_TRUE(enough.last().shows(20, 1, "LOADSET 0 0 2")) << "the right diskette taken\n" << enough.last();
    EXPECT_EQ(testing_support::read_file(m.path("server/SYS/ORVAN/GLLIB.OVL")), whole_set("GL", "PGMS")["GLLIB.OVL"]);
}

// A device error while the identity file is read is told as one, and the diskette is asked for
// again; on a diskette taken without a request, it ends the load with a code that is not 0.
TEST_F(SetLoad, ADeviceErrorOnTheIdentityFileIsToldAsOne) {
    make_sets();
    make_sets({"damaged:GL:2:QPPLUS.ID", "damaged:PB:1:QPPLUS.ID"}, "faulty");
    Outcome asked = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7",
                          insert("GL", 1) + "ENTER " + insert("GL", 2, "faulty") +
                              "ENTER {expect 25 \"Error  4 has occurred (CRC error).  Press <Esc>.\"} ENTER "
                              "{expect 25 \"General Ledger diskette #2 is loaded.\"} " +
                              insert("GL", 2) + "ENTER");
    ASSERT_EQ(asked.status, 0) << asked;
    EXPECT_TRUE(asked.last().shows(20, 1, "LOADSET 0 0 2")) << asked.last();
    EXPECT_EQ(differing(loaded(), whole_set("GL", "PGMS")), NONE);

    ASSERT_EQ(m.orvanpc({"insert", "A:", m.path("faulty/PB/DISK1")}).status, 0) << "in the drive when the machine starts";
    Outcome in_drive = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 1 DISKIN",
                             "{expect 25 \"Error  4 has occurred (CRC error).\"} ENTER "
                                                         "{expect 23 \"(RC = 4   IORC = 4)\"} ENTER");
    ASSERT_EQ(in_drive.status, 0) << in_drive;
    EXPECT_TRUE(in_drive.last().shows(20, 1, "LOADSET 4 4 0")) << "not a load that copied the set\n" << in_drive.last();
}

// The copy buffer: SET.BUFSIZE, at most 30000 bytes; where little memory is free, what is free
// less 1024; below 128 bytes, or without a source pattern, no load (-12). Esc after the first
// block shows the size: the part copied is one buffer.
TEST_F(SetLoad, TheCopyBufferFollowsTheRequestAndTheFreeMemory) {
    make_sets();
    struct Case {
        std::string free_memory, words;
        size_t copied;  // 0: refused with -12
    } cases[] = {
        {"400000", "BUF=32000", 30000}, {"400000", "BUF=2000", 2000}, {"10000", "", 8976},
        {"400000", "BUF=127", 0},       {"1100", "", 0},
    };
    for (const Case& c : cases) {
        std::string what = "free " + c.free_memory + " " + c.words;
        m.write_toml(testing_support::config_with("free_memory = 400000", "free_memory = " + c.free_memory));
        fs::remove_all(m.host("C:\\ORVAN"));
        fs::create_directories(m.host("C:\\ORVAN"));
        std::string keys = c.copied ? insert("GL", 1) + "ENTER {typeahead ESC}" : "{expect 25 \"Internal error.\"} ENTER";
        Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 7 " + c.words, keys);
        ASSERT_EQ(r.status, 0) << what << "\n" << r;
        if (!c.copied) {
            EXPECT_TRUE(r.last().shows(23, 1, "(RC =-12 ")) << what << "\n" << r.last();
            continue;
        }
        std::vector<std::string> copied = m.list("C:\\ORVAN");
        ASSERT_EQ(copied.size(), 1u) << what;
        EXPECT_EQ(m.read("C:\\ORVAN\\" + copied[0]).size(), c.copied) << what;
    }
    Outcome none = m.run("DISKTEST LOADSET - C:\\ORVAN 7", "{expect 23 \"(RC =-12 \"} ENTER");
    EXPECT_EQ(none.status, 0) << none;
}

// A destination without a drive is on DOS's current drive, and the lists and messages name it.
TEST_F(SetLoad, ADestinationWithoutADriveIsOnTheCurrentDrive) {
    make_sets();
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* \\ORVAN 7 PGM=C:\\ORVAN\\",
                      insert("GL", 1) + "ENTER " + insert("GL", 2) + "ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 2")) << r.last();
    EXPECT_EQ(differing(loaded(), whole_set("GL", "PGMS")), NONE);
}

// The Conversion set on a high-capacity diskette, in the drive already: both copies (its PGMS
// directory, then the floppy's current directory) run without a request and without reading
// QPPLUS.ID, and each ends when the diskette has no more files.
TEST_F(SetLoad, AHighCapacityDisketteIsReadWithoutItsIdentityFile) {
    make_sets({"no-id:CV:1"});
    ASSERT_EQ(diskettes("CV"), 1);
    ASSERT_FALSE(fs::exists(diskette("CV", 1) + "/QPPLUS.ID"));
    ASSERT_EQ(m.orvanpc({"insert", "A:", diskette("CV", 1)}).status, 0);
    Outcome r = m.run("DISKTEST BOX + LOADSET A:\\PGMS\\*.* C:\\ORVAN 12 DISKIN HICAP + LOADSET A:*.* C:\\ORVAN 12 DISKIN HICAP");
    ASSERT_EQ(r.status, 0) << "no key asked for\n" << r;
    EXPECT_TRUE(r.last().shows(20, 1, "LOADSET 0 0 0  LOADSET 0 0 0")) << r.last();
    std::map<std::string, std::string> want = whole_set("CV", "PGMS");
    for (const auto& [name, bytes] : whole_set("CV", "")) want[name] = bytes;
    EXPECT_TRUE(want.count("VERLIFT.EXE") && want.count("PKXARC.COM"));
    EXPECT_EQ(differing(loaded(), want), NONE);
}

// NEXT.DISK called by itself, as the program loading asks for a set's first diskette: with
// DISK.IN it asks for nothing; each accepted diskette moves the name its identity file continues
// into PART.FROM$ of the next, past the refused diskette between them.
TEST_F(SetLoad, NextDiskAloneCarriesTheSplitFilesName) {
    make_sets();
    Outcome r = m.run("DISKTEST NEXTDISK A: 7 0 DISKIN + NEXTDISK A: 7 0 + NEXTDISK A: 7 1",
                      insert("GL", 1) + "ENTER " + insert("PB", 1) + "ENTER {expect 25 \"This disk from a different set.\"} "
                      "ENTER {expect 25 \"Remove this diskette and replace with #2\"} " + insert("GL", 2) + "ENTER");
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.last().shows(20, 1, "NEXTDISK 0 0 [] []  NEXTDISK 0 1 [] [GLLIB.OVL]  NEXTDISK 0 2 [GLLIB.OVL] []"))
        << r.last();
    EXPECT_EQ(r.count("key ENTER"), 4);
}
