/*
 * Prepares what the demo tests run on, by calling the real orvanpc instead of building an
 * installation itself, and reads the results back from the host's folders. The constructors assert
 * nothing: a failed preparation shows only in the stored result, which a test must check before it
 * uses the machine.
 */
#include "tests/demo/demo_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "pc/config.h"
#include "pc/drives/host_attributes.h"
#include "pc/process/programs.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace demo_test {

DemoMachine::DemoMachine() {
    // Needed because --prepare refuses a folder that is not empty.
    fs::remove_all(folder());  // the test machine's own machine.toml and drive C:
    prepared = testing_support::orvanpc({"demo", "--prepare", folder()});
}

BinWithout::BinWithout(const std::vector<std::string>& programs) {
    std::vector<std::string> files{"orvanpc"};
    // Names are compared as registered, before lower-casing for the host's file names, so callers
    // must give them in that form.
    for (const std::string& name : pc::registered_names())
        if (std::find(programs.begin(), programs.end(), name) == programs.end()) {
            std::string file = name;
            std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            files.push_back(file);
        }
    for (const std::string& f : files) {
        std::string from = bin_dir() + "/" + f;
        if (access(from.c_str(), X_OK) != 0) continue;  // not built here either
        // a link keeps the program's own path in this folder, where the PC looks for the others
        std::error_code ec;
        fs::create_hard_link(from, dir_ / f, ec);
        // A hard link cannot cross file systems; a copy then serves instead.
        if (ec) fs::copy_file(from, dir_ / f);
    }
}

std::vector<std::string> diskettes_of(const std::string& machine_dir, const std::string& code) {
    std::vector<std::string> disks;
    for (const auto& e : fs::directory_iterator(machine_dir + "/diskettes/" + code)) disks.push_back(e.path().filename().string());
    // A directory lists its entries in no fixed order. The sort works on bare names, so the prefix
    // is added afterwards.
    std::sort(disks.begin(), disks.end(), pc::in_diskette_order);
    for (std::string& d : disks) d = "diskettes/" + code + "/" + d;
    return disks;
}

uint8_t dos_attributes(const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return 0xFF;
    return pc::dos_attributes(host, pc::PathEnd::entry, st);
}

}  // namespace demo_test
