// The 13 sets on diskette folders of each type: the folders a floppy drive's stack takes, the
// labels and identity files the diskette identification checks, split files that the load puts
// together again, and each module's program space.
#include <gtest/gtest.h>

#include <filesystem>

#include "disklib/module_table.h"
#include "disklib/set_identity.h"
#include "pc/config.h"
#include "pc/process/programs.h"
#include "tests/sets/sets_fixture.h"

using namespace sets_test;
namespace fs = std::filesystem;

namespace {

class SetsOfType : public ::testing::TestWithParam<std::string> {};

// The clusters a diskette's files and its PGMS directory take, in bytes.
uint64_t used_bytes(const DisketteContents& d, uint64_t cluster) {
    auto rounded = [&](uint64_t n) { return (n + cluster - 1) / cluster * cluster; };
    uint64_t used = 0, pgms = 0;
    for (const auto& [path, bytes] : d.files) {
        used += rounded(bytes.size());
        if (path.compare(0, 5, "PGMS\\") == 0) ++pgms;
    }
    return used + (pgms ? rounded((pgms + 2) * 32) : 0);
}

TEST_P(SetsOfType, LabelsIdentityFilesAndSplitFiles) {
    const std::string type = GetParam();
    TempDir dir;
    RunResult r = make_sets(dir / "sets", {"--type", type, "--stamp", STAMP});
    ASSERT_EQ(r.status, 0) << r.err;

    std::vector<std::string> folders;
    for (auto& e : fs::directory_iterator(dir / "sets")) folders.push_back(e.path().filename().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> codes;
    for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) codes.emplace_back(row.MOD_CODE);
    std::vector<std::string> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(folders, sorted);

    const pc::DisketteType& t = *pc::diskette_type(type);
    for (int row = 0; row < orvan::MODULE_ROWS; ++row) {
        const std::string code = codes[size_t(row)];
        std::vector<DisketteContents> ds = read_folders(dir / "sets/" + code);
        ASSERT_FALSE(ds.empty()) << code;
        for (size_t i = 0; i < ds.size(); ++i) {
            const DisketteContents& d = ds[i];
            std::string where = code + " " + d.name;
            // "OR3", the code, "#", the number
            std::string number = std::to_string(i + 1);
            EXPECT_EQ(d.label, std::string(orvan::SET_MARKER) + code + orvan::SET_NUMBER_MARKER + number) << where;
            EXPECT_EQ(d.type, type) << where;
            EXPECT_FALSE(d.write_protected) << where;
            EXPECT_TRUE(d.damaged.empty()) << where;
            EXPECT_LE(used_bytes(d, t.cluster), t.bytes) << where;

            const std::string* id = d.file("QPPLUS.ID");
            ASSERT_NE(id, nullptr) << where;
            Identity identity = identity_of(*id);
            EXPECT_EQ(identity.stamp, STAMP) << where;
            // The last diskette ends the set; the System set's first ends its first pass (its root).
            bool last = i + 1 == ds.size() || (code == "QX" && i == 0);
            EXPECT_EQ(identity.last, last) << where;
            if (!identity.continued.empty()) {
                ASSERT_LT(i + 1, ds.size()) << where;
                bool here = false;
                for (const auto& [path, bytes] : d.files) here = here || file_name(path) == identity.continued;
                EXPECT_TRUE(here) << where << " continues " << identity.continued << ", which it does not hold";
            }
        }
        std::vector<std::string> problems;
        std::map<std::string, std::string> files = loaded_files(ds, problems);
        EXPECT_TRUE(problems.empty()) << code << ": " << ::testing::PrintToString(problems);

        uint64_t total = 0;
        for (const auto& [path, bytes] : files) {
            total += bytes.size();
            if (row > 11 || !(path.ends_with(".EXE") || path.ends_with(".COM"))) continue;
            // the System set carries the start batch file's maker; every other program is release 3's
            const char* program = path == "PGMS\\MAKEBAT.EXE" ? "MAKEBAT" : "ORVAN3";
            EXPECT_EQ(pc::stub_program(bytes).value_or("none"), program) << code << " " << path;
        }
        double size = orvan::MODULE_TABLE[row].MOD_SIZE;
        if (size > 0) {
            EXPECT_NEAR(double(total), size, size / 100) << code;
        }
    }
    // The summary counts what is there.
    EXPECT_NE(r.out.find("13 sets, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("QX  System "), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Types, SetsOfType, ::testing::ValuesIn(TYPES), [](const auto& info) {
    std::string n = info.param;
    n.erase(std::remove(n.begin(), n.end(), '.'), n.end());
    return "T" + n;
});

// However a type splits them, the load puts the same files together: the parts of a split
// file are its bytes in their order.
TEST(Sets, EveryTypeCarriesTheSameFiles) {
    TempDir dir;
    std::map<std::string, std::map<std::string, std::string>> by_type;  // "QX/PGMS\X" by type
    std::map<std::string, int> splits;
    for (const std::string& type : TYPES) {
        RunResult r = make_sets(dir / type, {"--type", type, "--stamp", STAMP});
        ASSERT_EQ(r.status, 0) << r.err;
        for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) {
            std::string code(row.MOD_CODE);
            std::vector<DisketteContents> ds = read_folders(dir / type + "/" + code);
            std::vector<std::string> problems;
            for (auto& [path, bytes] : loaded_files(ds, problems)) by_type[type][code + "/" + path] = bytes;
            for (const DisketteContents& d : ds) splits[type] += !identity_of(*d.file("QPPLUS.ID")).continued.empty();
        }
    }
    for (const std::string& type : TYPES)
        EXPECT_EQ(differing(by_type[type], by_type["360K"]), std::vector<std::string>{}) << type;
    EXPECT_GT(splits["360K"], 5);  // the comparison has split files to compare
    // each part in its place: the padding lines say the byte they begin at
    // (an archive's padding is its entries')
    for (const auto& [path, bytes] : by_type["360K"]) {
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        if (name.ends_with(".ARC")) continue;
        EXPECT_EQ(padding_problem(name, bytes), "") << path;
    }
}

// The System set is loaded in two passes: its root (the menu program) from diskette 1 alone,
// then its PGMS directory from diskette 1 on.
TEST(Sets, SystemRootFilesAllOnTheFirstDiskette) {
    TempDir dir;
    for (const std::string& type : TYPES) {
        ASSERT_EQ(make_sets(dir / type, {"--type", type}).status, 0);
        std::vector<DisketteContents> ds = read_folders(dir / type + "/QX");
        ASSERT_GE(ds.size(), 2u) << type;
        EXPECT_NE(ds[0].file("ORVMENU$.EXE"), nullptr) << type;
        bool program = false;
        for (const auto& [path, bytes] : ds[0].files) program = program || path.compare(0, 5, "PGMS\\") == 0;
        EXPECT_TRUE(program) << type << ": the second pass begins with diskette 1's PGMS";
        EXPECT_EQ(identity_of(*ds[0].file("QPPLUS.ID")).continued, "") << type;
        for (size_t i = 1; i < ds.size(); ++i)
            for (const auto& [path, bytes] : ds[i].files)
                EXPECT_TRUE(path == "QPPLUS.ID" || path.compare(0, 5, "PGMS\\") == 0) << type << " " << ds[i].name << " " << path;
    }
}

// A diskette of more than 600000 bytes is read as the one diskette of the Conversion set.
TEST(Sets, ConversionSetOnOneDisketteOfHighCapacity) {
    TempDir dir;
    for (const std::string& type : TYPES) {
        ASSERT_EQ(make_sets(dir / type, {"--type", type}).status, 0);
        size_t diskettes = read_folders(dir / type + "/CV").size();
        if (pc::diskette_type(type)->bytes > 600000) {
            EXPECT_EQ(diskettes, 1u) << type;
        } else {
            EXPECT_GT(diskettes, 1u) << type;
        }
    }
}

// Two runs with one stamp write the same bytes; another stamp changes the identity files alone.
TEST(Sets, TheSameBytesEveryRunButTheStamp) {
    TempDir dir;
    ASSERT_EQ(make_sets(dir / "a", {"--type", "720K", "--stamp", STAMP}).status, 0);
    ASSERT_EQ(make_sets(dir / "b", {"--type", "720K", "--stamp", STAMP}).status, 0);
    ASSERT_EQ(make_sets(dir / "c", {"--type", "720K", "--stamp", "12-24-2026 18:30:05"}).status, 0);
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir / "a")) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), dir / "a").string();
        std::string a = testing_support::read_file(e.path().string());
        EXPECT_TRUE(testing_support::read_file(dir / "b/" + rel) == a) << rel;
        std::string c = testing_support::read_file(dir / "c/" + rel);
        if (e.path().filename() == "QPPLUS.ID") {
            EXPECT_EQ(identity_of(c).stamp, "12-24-2026 18:30:05") << rel;
            EXPECT_EQ(c.substr(19), a.substr(19)) << rel;
        } else {
            EXPECT_TRUE(c == a) << rel;
        }
        ++files;
    }
    EXPECT_GT(files, 100u);
}

}  // namespace
