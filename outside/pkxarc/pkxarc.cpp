// PKXARC: the archive extractor of the package's conversion tools (a stand-in).
//
//   PKXARC [-R] ARCHIVE [FOLDER]
//
// Unpacks every file of ARCHIVE (the format of tools/arc_format.h; ".ARC" is added to a name
// without extension) into FOLDER, or into the current directory when no folder is named. With -R
// files already there are replaced; without it they are kept and named on the screen. The archive
// is read and checked whole before anything is written, so a damaged archive writes nothing.
//
// Error levels: 0 unpacked; 1 bad command line; 2 archive missing or unreadable; 3 archive
// damaged (nothing written); 4 a file could not be written (the files before it are in place,
// the one that failed is removed).
#include <string>
#include <vector>

#include "outside/dosio.h"
#include "tools/arc_format.h"

namespace {

using namespace outside;

// The folder's name joined with a file name: "C:\DATA0\" + "X.EXE", "C:" + "X.EXE".
std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == ':') return folder + name;
    return folder + "\\" + name;
}

// ".ARC" for a last path component without an extension.
std::string archive_name(const std::string& name) {
    size_t last = name.find_last_of("\\:");
    std::string file = last == std::string::npos ? name : name.substr(last + 1);
    return file.find('.') == std::string::npos ? name + ".ARC" : name;
}

int extract() {
    bool replace = false;
    std::vector<std::string> names;
    for (const std::string& w : words(pc::command_tail())) {
        if (w[0] == '-' || w[0] == '/') {
            if (upper(w.substr(1)) != "R") {
                println("PKXARC: unknown option " + w);
                return 1;
            }
            replace = true;
        } else {
            names.push_back(w);
        }
    }
    if (names.empty() || names.size() > 2) {
        println("Usage: PKXARC [-R] archive [folder]");
        return 1;
    }
    std::string archive = archive_name(names[0]);
    std::string folder = names.size() > 1 ? names[1] : "";

    std::string bytes;
    if (uint16_t e = read_file(archive, bytes)) {
        println("PKXARC: cannot read " + archive + ": " + error_text(e));
        return 2;
    }
    std::vector<arc::Entry> entries;
    std::string fault = arc::parse(bytes, entries);
    if (!fault.empty()) {
        println("PKXARC: " + archive + " is damaged: " + fault + "; nothing unpacked");
        return 3;
    }

    println("Archive: " + archive);
    for (const arc::Entry& e : entries) {
        std::string target = in_folder(folder, e.name);
        if (!replace && exists(target)) {
            println("  " + e.name + " exists, not replaced");
            continue;
        }
        if (uint16_t err = write_file(target, e.bytes)) {
            println("PKXARC: cannot write " + target + ": " + error_text(err));
            return 4;
        }
        println("  Extracting: " + e.name);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return pc::run_program(argc, argv, extract); }
