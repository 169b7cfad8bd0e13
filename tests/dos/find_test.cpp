// Find first and next: wildcards, the attribute mask, volume labels, "." and "..", the record in the
// transfer area, which holds the whole search: searches side by side, records copied away and put
// back, and searches of a directory that changes under them.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/machine.h"
#include "tests/dos/services_fixture.h"

namespace dos_test {
namespace {

using pc::DATA_SEGMENT;
using testing_support::write_file;
namespace doserr = pc::doserr;
namespace attr = pc::attr;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

Names sorted(Names n) {
    std::sort(n.begin(), n.end());
    return n;
}

using Find = DosTest;

TEST_F(Find, Wildcards) {
    for (const char* f : {"A.KEY", "B.KIT", "C.TXT", "XXLOG.1", "ABLOG.DAT", "LOG.DAT", "ORVAN2.OLD", "ORVANX.OLD",
                          "ORVAN.NEW", "PGMS", "PGMS.BAK"})
        write_file(host(std::string("W/") + f), "x");
    struct Case {
        const char* pattern;
        Names expected;
    } cases[] = {
        {"*.K??", {"A.KEY", "B.KIT"}},
        {"??LOG.*", {"ABLOG.DAT", "XXLOG.1"}},
        {"ORVAN*.OLD", {"ORVAN2.OLD", "ORVANX.OLD"}},
        {"PGMS", {"PGMS"}},
        {"PGMS.*", {"PGMS", "PGMS.BAK"}},
        {"pgms.bak", {"PGMS.BAK"}},
        {"*.", {"PGMS"}},
        {"*.*", {"A.KEY", "ABLOG.DAT", "B.KIT", "C.TXT", "LOG.DAT", "ORVAN.NEW", "ORVAN2.OLD", "ORVANX.OLD", "PGMS",
                 "PGMS.BAK", "XXLOG.1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(find_all(std::string("C:\\W\\") + c.pattern, 0)), c.expected) << c.pattern;
}

TEST_F(Find, AttributeMask) {
    fs::create_directories(host("T/SUBDIR"));
    write_file(host("T/PLAIN.DAT"), "x");
    write_file(host("T/RO.DAT"), "x");
    write_file(host("T/HID.DAT"), "x");
    write_file(host("T/SYS.DAT"), "x");
    ASSERT_TRUE(named(0x4301, "C:\\T\\RO.DAT", attr::READ_ONLY | attr::ARCHIVE).ok());
    ASSERT_TRUE(named(0x4301, "C:\\T\\HID.DAT", attr::HIDDEN).ok());
    ASSERT_TRUE(named(0x4301, "C:\\T\\SYS.DAT", attr::SYSTEM).ok());

    struct Case {
        uint16_t mask;
        Names expected;
    } cases[] = {
        {0x00, {"PLAIN.DAT", "RO.DAT"}},
        {0x01, {"PLAIN.DAT", "RO.DAT"}},
        {0x02, {"HID.DAT", "PLAIN.DAT", "RO.DAT"}},
        {0x04, {"PLAIN.DAT", "RO.DAT", "SYS.DAT"}},
        {0x10, {".", "..", "PLAIN.DAT", "RO.DAT", "SUBDIR"}},
        {0x16, {".", "..", "HID.DAT", "PLAIN.DAT", "RO.DAT", "SUBDIR", "SYS.DAT"}},
        {0x08, {}},  // the label lives in the root
    };
    for (const Case& c : cases) EXPECT_EQ(sorted(find_all("C:\\T\\*.*", c.mask)), c.expected) << c.mask;

    Names all = find_all("C:\\T\\*.*", 0x16);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], ".") << "the directory's own entries come first";
    EXPECT_EQ(all[1], "..");
    ASSERT_TRUE(find_first("C:\\T\\RO.DAT", 0).ok());
    EXPECT_EQ(found().attr, attr::READ_ONLY | attr::ARCHIVE);
    ASSERT_TRUE(find_first("C:\\T\\SUBDIR", 0x10).ok());
    EXPECT_EQ(found().attr & attr::DIRECTORY, attr::DIRECTORY);
    EXPECT_EQ(find_first("C:\\T\\SUBDIR", 0).error(), doserr::FILE_NOT_FOUND) << "a directory only when asked for";
    EXPECT_EQ(find_all("C:\\T\\*", 0x10), Names({".", "..", "SUBDIR"})) << "\"*\" is a name without extension";
}

TEST_F(Find, VolumeLabel) {
    write_file(host("ROOT.DAT"), "x");
    fs::create_directories(host("SUB"));
    EXPECT_EQ(find_all("C:\\*.*", attr::VOLUME), Names({"HARDDISK"})) << "08h alone: the label only";
    ASSERT_TRUE(find_first("C:*.*", attr::VOLUME).ok());
    EXPECT_EQ(found().attr, attr::VOLUME);

    Names with_files = find_all("C:\\*.*", 0x3F);
    ASSERT_FALSE(with_files.empty());
    EXPECT_EQ(with_files[0], "HARDDISK") << "the label comes first";
    EXPECT_EQ(sorted(Names(with_files.begin() + 1, with_files.end())), Names({"ROOT.DAT", "SUB"}));
    EXPECT_EQ(find_all("C:\\SUB\\*.*", 0x3F), Names({".", ".."})) << "no label in a subdirectory";
    EXPECT_EQ(find_all("C:\\ORVAN*.*", attr::VOLUME), Names()) << "the label is matched like a name";
}

class FindLongLabel : public DosTest {
protected:
    FindLongLabel() : DosTest(config_with("label = \"HARDDISK\"", "label = \"ORVAN3CONV1\"")) {}
};

TEST_F(FindLongLabel, ElevenCharactersShowADotAfterTheEighth) {
    ASSERT_TRUE(find_first("C:\\*.*", attr::VOLUME).ok());
    EXPECT_EQ(found().name, "ORVAN3CO.NV1");
    EXPECT_TRUE(find_first("C:\\ORVAN3CO.NV?", attr::VOLUME).ok());
}

class FindWithoutLabel : public DosTest {
protected:
    FindWithoutLabel() : DosTest(config_with("label = \"HARDDISK\"", "label = \"\"")) {}
};

TEST_F(FindWithoutLabel, ALabelSearchFindsNothing) {
    Result f = find_first("C:*.*", attr::VOLUME);
    EXPECT_TRUE(f.error() == doserr::FILE_NOT_FOUND || f.error() == doserr::NO_MORE_FILES) << f.error();
}

TEST_F(Find, NoMatchMissingPathAndTheEnd) {
    write_file(host("D/ONE.DAT"), "x");
    EXPECT_EQ(find_first("C:\\D\\*.TXT", 0).error(), doserr::FILE_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\NODIR\\*.*", 0).error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\NODIR\\ONE.DAT", 0x3F).error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\D\\ONE.DAT\\*.*", 0).error(), doserr::PATH_NOT_FOUND) << "a file is no directory";
    EXPECT_EQ(find_first("Q:\\*.*", 0).error(), doserr::PATH_NOT_FOUND);
    EXPECT_EQ(find_first("C:\\NODIR\\*.*", pc::attr::VOLUME).error(), doserr::PATH_NOT_FOUND) << "the label alone";
    EXPECT_EQ(find_first("C:\\D\\*.*", pc::attr::VOLUME).error(), doserr::FILE_NOT_FOUND);
    ASSERT_TRUE(find_first("C:\\D\\*.*", 0).ok());
    EXPECT_EQ(find_next().error(), doserr::NO_MORE_FILES);
    EXPECT_EQ(find_next().error(), doserr::NO_MORE_FILES) << "and stays at its end";
}

TEST_F(Find, TheRecord) {
    make_file("REC.DAT", std::string(1234, 'r'));
    uint16_t h = open("REC.DAT", 2).r.ax;
    pc::Regs r;
    r.ax = 0x5701;
    r.bx = h;
    r.cx = 0x6C21;
    r.dx = 0x1A55;
    call(r);
    close(h);
    mem().write(DATA_SEGMENT, DTA_AT, std::string(43, '\xEE').data(), 43);
    ASSERT_TRUE(find_first("C:\\REC.DAT", 0).ok());
    Found f = found();
    EXPECT_EQ(f.name, "REC.DAT");
    EXPECT_EQ(f.attr, attr::ARCHIVE);
    EXPECT_EQ(f.time, 0x6C21);
    EXPECT_EQ(f.date, 0x1A55);
    EXPECT_EQ(f.size, 1234u);
    char tail[6];
    mem().read(DATA_SEGMENT, DTA_AT + 37, tail, 6);
    EXPECT_EQ(std::string(tail, 6), std::string(6, '\0')) << "the name field ends with zero bytes";

    pc::Regs g;
    g.ax = 0x2F00;
    EXPECT_EQ(call(g).r.es, DATA_SEGMENT);
    EXPECT_EQ(call(g).r.bx, DTA_AT);
}

// What the kit does between two calls of a directory walk: another search moves the transfer area,
// and the walk puts its copy of the record back before the next 4Fh.
TEST_F(Find, ARecordCopiedAwayAndPutBackGoesOn) {
    for (int i = 0; i < 5; ++i) write_file(host("K/F" + std::to_string(i) + ".DAT"), "x");
    write_file(host("OTHER/X.DAT"), "x");
    ASSERT_TRUE(find_first("C:\\K\\*.*", 0).ok());
    Names walk{found().name};
    uint8_t copy[43];
    mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
    for (;;) {
        // PATH.EXISTS with its own area
        pc::Regs r;
        r.ax = 0x1A00;
        r.ds = DATA_SEGMENT;
        r.dx = 0x0400;
        call(r);
        ASSERT_TRUE(named(0x4E00, "C:\\OTHER\\*.*", 0x3F).ok());
        r.dx = DTA_AT;
        call(r);
        mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
        if (!find_next().ok()) break;
        walk.push_back(found().name);
        mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
    }
    EXPECT_EQ(sorted(walk), Names({"F0.DAT", "F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT"}));
}

TEST_F(Find, ASearchGoesOnWhateverSearchesRanMeanwhile) {
    for (int i = 0; i < 6; ++i) write_file(host("BIG/F" + std::to_string(i) + ".DAT"), "x");
    for (int i = 0; i < 3; ++i) write_file(host("SMALL/S" + std::to_string(i) + ".DAT"), "x");
    Names first_walk = find_all("C:\\BIG\\*.*", 0);
    ASSERT_EQ(first_walk.size(), 6u);

    ASSERT_TRUE(find_first("C:\\BIG\\*.*", 0).ok());
    find_next();
    uint8_t copy[43];
    mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(find_first("C:\\SMALL\\*.*", 0).ok());  // many open searches
    mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
    Names rest;
    while (find_next().ok()) rest.push_back(found().name);
    EXPECT_EQ(rest, Names(first_walk.begin() + 2, first_walk.end()));
}

// What the kit's FIND.NEXT does at every step while other searches run: the record copied away,
// searches of other directories and of exact names, the record put back; every other step from
// a copy in another place of memory, as the record is the search.
TEST_F(Find, EveryStepBetweenOtherSearchesGivesTheWalkUninterrupted) {
    for (int i = 0; i < 40; ++i) write_file(host("W/F" + std::to_string(100 + i) + ".DAT"), "x");
    for (int i = 0; i < 3; ++i) write_file(host("O/S" + std::to_string(i) + ".DAT"), "x");
    Names alone = find_all("C:\\W\\*.DAT", 0);
    ASSERT_EQ(alone.size(), 40u);

    constexpr uint16_t ELSEWHERE = 0x0600;
    auto transfer_area = [&](uint16_t at) {
        pc::Regs r;
        r.ax = 0x1A00;
        r.ds = DATA_SEGMENT;
        r.dx = at;
        call(r);
    };
    Names walk;
    uint8_t copy[43];
    for (Result r = find_first("C:\\W\\*.DAT", 0); r.ok();) {
        walk.push_back(found().name);
        mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
        for (int i = 0; i < 40; ++i) {
            ASSERT_TRUE(named(0x4E00, "C:\\O\\*.*", 0x16).ok());
            ASSERT_TRUE(named(0x4E00, "C:\\W\\" + walk.back(), 0).ok());
        }
        uint16_t at = walk.size() % 2 ? ELSEWHERE : DTA_AT;
        mem().write(DATA_SEGMENT, at, copy, 43);
        transfer_area(at);
        r = find_next();
        mem().read(DATA_SEGMENT, at, copy, 43);
        mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
        transfer_area(DTA_AT);
    }
    EXPECT_EQ(walk, alone);
}

// A program that deletes each file it finds, with other searches between, as DEL and the kit do.
TEST_F(Find, DeletingEachFileFoundWithASearchBetweenDeletesThemAll) {
    for (int i = 0; i < 1000; ++i) write_file(host("DEL/F" + std::to_string(10000 + i) + ".DAT"), "x");
    int deleted = 0;
    uint8_t copy[43];
    for (Result r = find_first("C:\\DEL\\*.DAT", 0); r.ok(); r = find_next()) {
        std::string name = "C:\\DEL\\" + found().name;
        mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
        ASSERT_TRUE(named(0x4E00, name, 0).ok());
        ASSERT_TRUE(named(0x4100, name).ok()) << name;
        ++deleted;
        mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
    }
    EXPECT_EQ(deleted, 1000);
    EXPECT_TRUE(fs::is_empty(host("DEL")));
}

// A directory that changes while a search walks it: the search goes on after the last name it
// gave, finds what is there after it, and never what is gone.
TEST_F(Find, ASearchOfAChangingDirectoryGoesOnAfterTheLastNameItGave) {
    for (const char* f : {"B.DAT", "D.DAT", "F.DAT", "H.DAT", "K.DAT"}) write_file(host("CH/") + f, "x");
    ASSERT_TRUE(find_first("C:\\CH\\*.DAT", 0).ok());
    ASSERT_EQ(found().name, "B.DAT");
    ASSERT_TRUE(find_next().ok());
    ASSERT_EQ(found().name, "D.DAT");
    uint8_t copy[43];
    mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
    make_file("A.DAT", "");  // in C:\, not the directory searched
    ASSERT_TRUE(rename("C:\\A.DAT", "C:\\CH\\C.DAT").ok());  // before the search's place
    make_file("CH\\E.DAT", "new");                           // after it
    ASSERT_TRUE(named(0x4100, "C:\\CH\\D.DAT").ok());         // the entry just found
    ASSERT_TRUE(named(0x4100, "C:\\CH\\F.DAT").ok());         // one ahead
    // Ahead, by someone else, a clock tick later: the folder's time tells of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_file(host("CH/J.DAT"), "by the host");
    mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
    Names rest;
    while (find_next().ok()) rest.push_back(found().name);
    EXPECT_EQ(rest, Names({"E.DAT", "H.DAT", "J.DAT", "K.DAT"}));
}

// A walk's drive keeps what it saw of the entry it gave, for a lookup right after; a change made
// since, by the program or by someone else a moment later, shows all the same.
TEST_F(Find, AnExactFindAfterAStepSeesTheEntryAsItIsNow) {
    write_file(host("W2/A.DAT"), "a");
    write_file(host("W2/B.DAT"), "b");
    ASSERT_TRUE(find_first("C:\\W2\\*.DAT", 0).ok());
    ASSERT_EQ(found().name, "A.DAT");
    EXPECT_EQ(found().size, 1u);
    uint8_t copy[43];
    mem().read(DATA_SEGMENT, DTA_AT, copy, 43);
    ASSERT_TRUE(named(0x4E00, "C:\\W2\\A.DAT", 0).ok());
    EXPECT_EQ(found().size, 1u);
    uint16_t h = open("C:\\W2\\A.DAT", 2).r.ax;
    write(h, "0123456789");
    close(h);
    ASSERT_TRUE(named(0x4E00, "C:\\W2\\A.DAT", 0).ok());
    EXPECT_EQ(found().size, 10u) << "the program's own write";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    write_file(host("W2/A.DAT"), std::string(50, 'h'));
    ASSERT_TRUE(named(0x4E00, "C:\\W2\\A.DAT", 0).ok());
    EXPECT_EQ(found().size, 50u) << "someone else's, a moment later";
    mem().write(DATA_SEGMENT, DTA_AT, copy, 43);
    ASSERT_TRUE(find_next().ok());
    EXPECT_EQ(found().name, "B.DAT");
}

TEST_F(Find, TheDirectorysOwnEntriesByName) {
    fs::create_directories(host("P/Q"));
    ASSERT_TRUE(named(0x3B00, "C:\\P\\Q").ok());
    ASSERT_TRUE(find_first("..", 0x10).ok());
    EXPECT_EQ(found().name, "..");
    EXPECT_EQ(found().attr, attr::DIRECTORY);
    EXPECT_EQ(find_first("C:\\P\\Q\\", 0x10).error(), doserr::PATH_NOT_FOUND) << "no name to look for";
}

// A device is found in every directory there is, which is how a batch file's
// "IF EXIST C:\DIR\NUL" tells whether a directory exists.
TEST_F(Find, DeviceNamesAreFoundInEveryDirectoryThatExists) {
    write_file(host("T/FILE.DAT"), "x");
    struct Case {
        const char* pattern;
        uint16_t mask, error;
        const char* name;
    } cases[] = {
        {"C:\\T\\NUL", 0, 0, "NUL"},
        {"C:\\T\\nul.txt", 0x16, 0, "NUL.TXT"},
        {"C:\\CON", 0, 0, "CON"},
        {"PRN", 0, 0, "PRN"},
        {"C:\\NODIR\\NUL", 0, doserr::PATH_NOT_FOUND, ""},
        {"C:\\T\\FILE.DAT\\NUL", 0, doserr::PATH_NOT_FOUND, ""},
        {"C:\\T\\NUL*.*", 0, doserr::FILE_NOT_FOUND, ""},  // a pattern names no device
        {"C:\\NUL", attr::VOLUME, doserr::FILE_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        Result f = find_first(c.pattern, c.mask);
        EXPECT_EQ(f.error(), c.error) << c.pattern;
        if (!f.ok()) continue;
        EXPECT_EQ(found().name, c.name) << c.pattern;
        EXPECT_EQ(found().attr, 0x40) << c.pattern;
        EXPECT_EQ(found().size, 0u) << c.pattern;
        EXPECT_EQ(find_next().error(), doserr::NO_MORE_FILES) << c.pattern;
    }
    EXPECT_FALSE(testing_support::exists(host("T/NUL"))) << "no file is made for a device";
}

TEST_F(Find, UnreadableRecordsEndTheSearch) {
    mem().write(DATA_SEGMENT, DTA_AT, std::string(43, '\0').data(), 43);
    pc::Regs r;
    r.ax = 0x1A00;
    r.ds = DATA_SEGMENT;
    r.dx = DTA_AT;
    call(r);
    EXPECT_EQ(find_next().error(), doserr::NO_MORE_FILES);
    mem().write(DATA_SEGMENT, DTA_AT, std::string(43, '\x7F').data(), 43);
    EXPECT_EQ(find_next().error(), doserr::NO_MORE_FILES);
}

}  // namespace
}  // namespace dos_test
