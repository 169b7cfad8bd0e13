/*
 * Checks the number of words for each subcommand, then hands the work to the fixture library and
 * prints what comes back: the paths written, or the dump as text. Errors in the words or the
 * description leave as Failure, with the usage lines added only when the words were wrong.
 */
#include "orvanpc/fixture_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "orvanpc/machine_folder.h"
#include "tools/fixture.h"

namespace fs = std::filesystem;

namespace orvanpc {

const char* const FIXTURE_USAGE =
    "       orvanpc fixture write FOLDER DESCRIPTION\n"
    "       orvanpc fixture dump FILE\n";

namespace {

[[noreturn]] void bad_usage(const std::string& message) {
    throw Failure(EXIT_BAD_USAGE, message + "\nusage:\n" + FIXTURE_USAGE);
}

std::string read_description(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(EXIT_BAD_USAGE, "cannot read the description " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int write_folder(const std::string& folder, const std::string& description) {
    fixture::DataFolder d;
    try {
        d = fixture::parse_description(read_description(description));
    } catch (const fixture::DescriptionError& e) {
        std::string where = description + (e.line > 0 ? ":" + std::to_string(e.line) : "");
        throw Failure(EXIT_BAD_USAGE, where + ": " + e.what());
    }
    // The names come back relative to the folder, and are printed only once write_data_folder has
    // returned.
    for (const std::string& name : fixture::write_data_folder(folder, d))
        std::printf("%s\n", (fs::path(folder) / name).string().c_str());
    return EXIT_RAN;
}

int dump(const std::string& path) {
    // A folder stands for the ORVAN.DAT directly in it; any other path is taken as the file
    // itself, whatever its name.
    std::string file = fs::is_directory(path) ? (fs::path(path) / "ORVAN.DAT").string() : path;
    if (!fs::is_regular_file(file)) throw Failure(EXIT_CANNOT_RUN, "no such file " + file);
    std::fputs(fixture::dump_orvan_dat(file).c_str(), stdout);
    return EXIT_RAN;
}

}  // namespace

int fixture_command(const std::vector<std::string>& args) {
    if (args.empty()) bad_usage("fixture needs write or dump");
    if (args[0] == "write") {
        // The count includes the word "write" itself.
        if (args.size() != 3) bad_usage("fixture write needs a folder and a description");
        return write_folder(args[1], args[2]);
    }
    if (args[0] == "dump") {
        if (args.size() != 2) bad_usage("fixture dump needs one file (or the folder that holds ORVAN.DAT)");
        return dump(args[1]);
    }
    // Does not return, so the function needs no exit status here.
    bad_usage("unknown fixture command " + args[0]);
}

}  // namespace orvanpc
