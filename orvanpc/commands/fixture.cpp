// `orvanpc fixture write FOLDER DESCRIPTION` and `orvanpc fixture dump FILE`: release-2 data
// folders from a description (tools/fixture.h), and an ORVAN.DAT shown readably.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "orvanpc/command_line.h"
#include "orvanpc/input_file.h"
#include "orvanpc/machine_folder.h"
#include "tools/fixture.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

// The description is read and parsed in full before write_data_folder is called, so a description
// that does not parse ends as bad usage before any data file is written.
int write_folder(const std::string& folder, const std::string& description) {
    fixture::DataFolder d;
    try {
        d = fixture::parse_description(read_input_file(description, "description"));
    } catch (const fixture::DescriptionError& e) {
        std::string where = description + (e.line > 0 ? ":" + std::to_string(e.line) : "");
        throw Failure(EXIT_BAD_USAGE, where + ": " + e.what());
    }
    // write_data_folder is called once, before the first name is printed. The names it gives are
    // joined to the folder for the listing.
    for (const std::string& name : fixture::write_data_folder(folder, d))
        std::printf("%s\n", (fs::path(folder) / name).string().c_str());
    return EXIT_RAN;
}

// A path that is a directory stands for the ORVAN.DAT in it: DATA becomes DATA/ORVAN.DAT. Any
// other path is taken as the file itself, whatever its name.
int dump(const std::string& path) {
    std::string file = fs::is_directory(path) ? (fs::path(path) / "ORVAN.DAT").string() : path;
    // Also reached for a directory without an ORVAN.DAT; the message then names the joined path.
    if (!fs::is_regular_file(file)) throw Failure(EXIT_CANNOT_RUN, "no such file " + file);
    std::fputs(fixture::dump_orvan_dat(file).c_str(), stdout);
    return EXIT_RAN;
}

}  // namespace

void add_fixture(CLI::App& orvanpc, Action& chosen) {
    CLI::App* c = add_command(orvanpc, "fixture", "writes a release-2 data folder, or shows one",
                              "Release-2 data folders for tests and demonstrations: `fixture write` makes one from a "
                              "description (docs/fixtures.md), `fixture dump` shows the system file of one.",
                              "  orvanpc fixture write machine/drives/C/ORVAN/DATA data.toml\n"
                              "  orvanpc fixture dump machine/drives/C/ORVAN/DATA");
    c->require_subcommand(1);

    // first is the folder, second the description. The pair is shared because CLI11 holds
    // references to both strings until the parse, after this function has returned.
    auto w = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* write = add_command(*c, "write", "writes a data folder from a description",
                                  "ORVAN.DAT and the modules' files, as the description (TOML, docs/fixtures.md) "
                                  "says; prints the files written.",
                                  "  orvanpc fixture write DATA data.toml");
    write->add_option("FOLDER", w->first, "the data folder to write (made where missing)")->required()->type_name("");
    write->add_option("DESCRIPTION", w->second, "the description file")->required()->type_name("");
    write->callback([&chosen, w] { chosen = [w] { return write_folder(w->first, w->second); }; });

    auto file = std::make_shared<std::string>();
    CLI::App* d = add_command(*c, "dump", "shows an ORVAN.DAT readably", "Its system record and its module marks.",
                              "  orvanpc fixture dump DATA");
    d->add_option("FILE", *file, "the ORVAN.DAT, or the data folder that holds it")->required()->type_name("");
    // The lambdas copy the pointer, not the string, so the action sees the path that the parse has
    // filled in.
    d->callback([&chosen, file] { chosen = [file] { return dump(*file); }; });
}

}  // namespace orvanpc
