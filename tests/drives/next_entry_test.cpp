// The walk every drive gives through Drive::next_entry when it keeps no listing of its own: the
// directory listed anew at each step, the place found by its name or, that entry being gone, by
// its index, in the drive's own order.
#include <gtest/gtest.h>

#include "pc/drives/drive.h"

namespace {

using namespace pc;

// A drive that only lists one directory, in the order it holds its entries.
class ListedDrive : public Drive {
public:
    std::vector<DirEntry> entries;

    Status list(const DosPath&, std::vector<DirEntry>& out) override {
        out = entries;
        return {};
    }
    Status stat(const DosPath&, DirEntry&) override { return refused(); }
    Status open(const DosPath&, OpenFor, std::unique_ptr<File>&) override { return refused(); }
    Status create(const DosPath&, uint8_t, std::unique_ptr<File>&) override { return refused(); }
    Status remove(const DosPath&) override { return refused(); }
    Status rename(const DosPath&, const DosPath&) override { return refused(); }
    Status make_dir(const DosPath&) override { return refused(); }
    Status remove_dir(const DosPath&) override { return refused(); }
    Status set_attributes(const DosPath&, uint8_t) override { return refused(); }
    Status space(SpaceInfo&) override { return refused(); }
    Status label(std::string&) override { return refused(); }

    void erase(const std::string& name) {
        std::erase_if(entries, [&](const DirEntry& e) { return e.name == name; });
    }

private:
    static Status refused() { return Status::refused(doserr::INVALID_FUNCTION); }
};

ListedDrive drive_of(std::initializer_list<const char*> names) {
    ListedDrive d;
    for (const char* n : names) d.entries.push_back({n, attr::ARCHIVE, 0, 0, 1});
    return d;
}

// Every name the walk gives from place on, with `between` run after each.
std::vector<std::string> walk(ListedDrive& d, EntryPlace& place, const std::function<void(const std::string&)>& between = {}) {
    std::vector<std::string> out;
    auto any = [](const std::string&) { return true; };
    DirEntry e;
    while (d.next_entry({}, place, any, e).ok()) {
        out.push_back(e.name);
        if (between) between(e.name);
    }
    return out;
}

TEST(DefaultNextEntry, WalksInTheDrivesOwnOrderAndTakesOnlyWantedNames) {
    ListedDrive d = drive_of({"Z.DAT", "A.TXT", "M.DAT"});
    EntryPlace place;
    EXPECT_EQ(walk(d, place), (std::vector<std::string>{"Z.DAT", "A.TXT", "M.DAT"}));
    EntryPlace again;
    DirEntry e;
    auto dat = [](const std::string& n) { return n.ends_with(".DAT"); };
    ASSERT_TRUE(d.next_entry({}, again, dat, e).ok());
    ASSERT_TRUE(d.next_entry({}, again, dat, e).ok());
    EXPECT_EQ(e.name, "M.DAT");
    EXPECT_EQ(d.next_entry({}, again, dat, e).error, doserr::NO_MORE_FILES);
}

TEST(DefaultNextEntry, RemovingTheEntryGivenOrOthersSkipsNothingStillThere) {
    ListedDrive d = drive_of({"E1", "E2", "E3", "E4", "E5", "E6"});
    EntryPlace place;
    // Each entry removed as soon as it is given, as a delete of every file found does.
    EXPECT_EQ(walk(d, place, [&](const std::string& n) { d.erase(n); }),
              (std::vector<std::string>{"E1", "E2", "E3", "E4", "E5", "E6"}));
    EXPECT_TRUE(d.entries.empty());

    ListedDrive m = drive_of({"E1", "E2", "E3", "E4", "E5"});
    EntryPlace at;
    DirEntry e;
    auto any = [](const std::string&) { return true; };
    ASSERT_TRUE(m.next_entry({}, at, any, e).ok());
    ASSERT_TRUE(m.next_entry({}, at, any, e).ok());  // at E2
    m.erase("E1");                                    // before the place: the place's index moves
    m.erase("E4");                                    // ahead of it
    m.entries.push_back({"E9", attr::ARCHIVE, 0, 0, 1});
    EXPECT_EQ(walk(m, at), (std::vector<std::string>{"E3", "E5", "E9"}));
}

}  // namespace
