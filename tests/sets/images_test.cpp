// The sets as FAT12 images: sound diskettes to fsck.fat, holding to the byte what the diskette
// folders of the same run hold, under the same labels.
#include <gtest/gtest.h>

#include <filesystem>

#include "disklib/module_table.h"
#include "pc/config.h"
#include "tests/sets/sets_fixture.h"

using namespace sets_test;
namespace fs = std::filesystem;

namespace {

class ImagesOfType : public ::testing::TestWithParam<std::string> {};

TEST_P(ImagesOfType, SoundAndTheSameAsTheFolders) {
    const std::string type = GetParam();
    TempDir dir;
    // The folders are the reference for the images, so both runs need the same type and stamp to
    // be equal to the byte.
    ASSERT_EQ(make_sets(dir / "folders", {"--type", type, "--stamp", STAMP}).status, 0);
    RunResult r = make_sets(dir / "images", {"--type", type, "--stamp", STAMP, "--images"});
    ASSERT_EQ(r.status, 0) << r.err;
    // These are full diskettes, for example 40 tracks x 2 sides x 9 sectors x 512 bytes = 368640.
    // A type not named here falls to the 1.44M size, so a new one in TYPES needs its own case.
    const size_t image_bytes = type == "360K" ? 368640 : type == "720K" ? 737280 : type == "1.2M" ? 1228800 : 1474560;
    for (const orvan::ModuleRow& row : orvan::MODULE_TABLE) {
        std::string code(row.MOD_CODE);
        std::vector<DisketteContents> folders = read_folders(dir / "folders/" + code);
        std::vector<DisketteContents> images = read_images(dir / "images/" + code);
        ASSERT_EQ(images.size(), folders.size()) << code;
        for (size_t i = 0; i < images.size(); ++i) {
            std::string image = dir / "images/" + code + "/" + images[i].name;
            EXPECT_EQ(images[i].name, folders[i].name + ".IMG");
            EXPECT_EQ(fs::file_size(image), image_bytes) << image;
            // With -n fsck.fat only checks and changes nothing, so the image is compared as it was
            // made.
            RunResult fsck = testing_support::run_host({"/usr/sbin/fsck.fat", "-n", image});
            EXPECT_EQ(fsck.status, 0) << image << "\n" << fsck.out << fsck.err;
            // "N files, used/total clusters": as many as the PC gives a diskette folder of the type
            size_t slash = fsck.out.rfind('/'), end = fsck.out.find(" clusters", slash);
            // If there is no slash, the search for " clusters" starts at npos and fails as well,
            // so this one check covers both. From "9/354 clusters" the next lines take 354.
            ASSERT_NE(end, std::string::npos) << fsck.out;
            const pc::DisketteType& t = *pc::diskette_type(type);
            EXPECT_EQ(std::stoul(fsck.out.substr(slash + 1, end - slash - 1)), t.bytes / t.cluster) << image;
            EXPECT_EQ(images[i].label, folders[i].label) << image;
            EXPECT_EQ(differing(images[i].files, folders[i].files), std::vector<std::string>{}) << image;
        }
    }
    EXPECT_NE(r.out.find(type + " images in"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Types, ImagesOfType, ::testing::ValuesIn(TYPES), [](const auto& info) {
    std::string n = info.param;
    // GoogleTest allows no dot in a test name, so 1.2M becomes T12M.
    n.erase(std::remove(n.begin(), n.end(), '.'), n.end());
    return "T" + n;
});

}  // namespace
