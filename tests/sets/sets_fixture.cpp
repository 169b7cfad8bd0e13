/*
 * Runs the sets command and turns what it wrote into DisketteContents values that tests can
 * compare. Both readers start from numbered, which finds and orders the diskettes, and both fill
 * their files through files_below, folders directly and images after mtools has copied them out,
 * so either kind of set gives DOS paths mapped to bytes. loaded_files then walks the diskettes in
 * order and joins split files, with identity_of telling it which file runs on to the next one. The
 * readers report trouble as gtest expectations and carry on, while loaded_files and
 * padding_problem hand text back to the caller.
 */
#include "tests/sets/sets_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "pc/config.h"
#include "pc/drives/diskette_folder.h"

namespace fs = std::filesystem;

namespace sets_test {

RunResult make_sets(const std::string& dir, const std::vector<std::string>& options) {
    std::vector<std::string> args{"sets"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir);
    return testing_support::orvanpc(args);
}

Identity identity_of(const std::string& bytes) {
    Identity id;
    id.stamp = bytes.substr(0, 19);
    id.last = bytes.size() >= 20 && bytes[19] == '\xFF';
    // The size check matters because substr throws when it starts past the end. A name without a
    // zero byte runs to the end of the bytes, as substr cuts the huge count down.
    if (bytes.size() > 20) id.continued = bytes.substr(20, bytes.find('\0', 20) - 20);
    return id;
}

// The pointer leads into the files map, so it is good only while this object and that entry live.
// Null means absent, which an empty file is not.
const std::string* DisketteContents::file(const std::string& dos_path) const {
    auto it = files.find(dos_path);
    return it == files.end() ? nullptr : &it->second;
}

// A path without a backslash comes back whole: rfind gives npos, and npos + 1 wraps to 0.
std::string file_name(const std::string& dos_path) { return dos_path.substr(dos_path.rfind('\\') + 1); }

std::vector<std::string> differing(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
    // Only names missing from a are added here, so a file whose bytes differ is not listed twice.
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) out.push_back(name);
    return out;
}

std::string padding_problem(const std::string& name, const std::string& bytes) {
    size_t at = bytes.find("Orvan 3 padding of ");
    if (at == std::string::npos) return "";
    // Each expected line is rebuilt from its own offset: the name field ends at column 31, " at
    // byte " and eight digits bring it to 48, blanks to 62, and CR LF to 64. With padding from
    // byte 0 of a 100-byte file, the second pass has at = 64 and compares only the 36 bytes left.
    for (; at < bytes.size(); at += 64) {
        char number[24];
        std::snprintf(number, sizeof number, "%08zu", at);
        std::string line = "Orvan 3 padding of " + name;
        line.resize(31, ' ');
        line += std::string(" at byte ") + number;
        line.resize(62, ' ');
        line += "\r\n";
        if (bytes.compare(at, 64, line, 0, std::min<size_t>(64, bytes.size() - at)) != 0)
            return "byte " + std::to_string(at) + " holds \"" + bytes.substr(at, 48) + "\"";
    }
    return "";
}

namespace {

// The files below a host folder by DOS path, .diskette.toml left out.
std::map<std::string, std::string> files_below(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename() == pc::DISKETTE_SETTINGS) continue;
        std::string rel = fs::relative(e.path(), folder).string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        files[rel] = testing_support::read_file(e.path().string());
    }
    return files;
}

// The diskettes of a set folder, named DISK<n> followed by suffix, in the order of n.
std::vector<fs::path> numbered(const std::string& set_folder, const std::string& suffix) {
    // The integer key puts DISK10 after DISK2, where sorting by name would not.
    std::map<int, fs::path> found;
    for (auto& e : fs::directory_iterator(set_folder)) {
        std::string name = e.path().filename().string();
        // For DISK12.IMG and suffix .IMG this takes 10 - 4 - 4 = 2 characters, "12". The length
        // check keeps the unsigned subtraction from wrapping on short names.
        std::string digits = name.size() > 4 + suffix.size() ? name.substr(4, name.size() - 4 - suffix.size()) : "";
        bool ok = name.compare(0, 4, "DISK") == 0 && name.ends_with(suffix) && !digits.empty() &&
                  digits.find_first_not_of("0123456789") == std::string::npos;
        EXPECT_TRUE(ok) << set_folder << " holds " << name;
        if (ok) found[std::stoi(digits)] = e.path();
    }
    std::vector<fs::path> out;
    for (auto& [n, p] : found) {
        EXPECT_EQ(n, int(out.size()) + 1) << set_folder << ": the diskettes are not numbered 1, 2, ...";
        out.push_back(p);
    }
    return out;
}

}  // namespace

std::vector<DisketteContents> read_folders(const std::string& set_folder) {
    std::vector<DisketteContents> out;
    for (const fs::path& p : numbered(set_folder, "")) {
        DisketteContents d;
        d.name = p.filename().string();
        pc::DisketteSettings s;
        std::string problem = pc::read_diskette_settings(p.string(), pc::diskette_type_index("1.2M"), s);
        EXPECT_EQ(problem, "") << p;
        d.label = s.label;
        d.type = pc::diskette_type(s.type).name;
        d.write_protected = s.write_protected;
        for (const pc::DosPath& damaged : s.damaged) {
            std::string path;
            // The parts PGMS and GLPOST.EXE become PGMS\GLPOST.EXE, the same form as the keys of
            // files, so a damaged path can be looked up there.
            for (const std::string& part : damaged) path += (path.empty() ? "" : "\\") + part;
            d.damaged.push_back(path);
        }
        d.files = files_below(p);
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<DisketteContents> read_images(const std::string& set_folder) {
    std::vector<DisketteContents> out;
    for (const fs::path& p : numbered(set_folder, ".IMG")) {
        DisketteContents d;
        d.name = p.filename().string();
        RunResult label = testing_support::run_host({"/usr/bin/mlabel", "-i", p.string(), "-s", "::"});
        EXPECT_EQ(label.status, 0) << label.err;
        const std::string said = " Volume label is ";
        // Output without this prefix leaves the label empty. Type, write protection and damaged
        // files keep their defaults for images.
        if (label.out.compare(0, said.size(), said) == 0) {
            d.label = label.out.substr(said.size());
            while (!d.label.empty() && (d.label.back() == '\n' || d.label.back() == ' ')) d.label.pop_back();
        }
        // A new folder for each image keeps one diskette's files from mixing with the next one's.
        TempDir copy;
        RunResult files = testing_support::run_host({"/usr/bin/mcopy", "-s", "-n", "-i", p.string(), "::*", copy.path() + "/"});
        EXPECT_EQ(files.status, 0) << p << ": " << files.err;
        d.files = files_below(copy.path());
        out.push_back(std::move(d));
    }
    return out;
}

std::map<std::string, std::string> loaded_files(const std::vector<DisketteContents>& diskettes,
                                                 std::vector<std::string>& problems) {
    std::map<std::string, std::string> loaded;
    std::string continued;  // by the diskette before
    for (const DisketteContents& d : diskettes) {
        const std::string* id = d.file("QPPLUS.ID");
        // Starts out true when nothing is awaited, so the check after the loop speaks up only for
        // a promised file that did not come.
        bool found_continued = continued.empty();
        for (const auto& [path, bytes] : d.files) {
            if (path == "QPPLUS.ID") continue;
            // The match is on the bare name, whatever the directory. If DISK1 holds "ab" of a file
            // and its identity continues it, "cd" on DISK2 makes "abcd"; a third part needs
            // DISK2's identity to name the file too.
            if (file_name(path) == continued) {
                found_continued = true;
                if (!loaded.count(path)) problems.push_back(d.name + " continues " + path + ", which no diskette began");
                loaded[path] += bytes;
            } else if (loaded.count(path)) {
                problems.push_back(path + " is on " + d.name + " again, not continued");
            } else {
                loaded[path] = bytes;
            }
        }
        if (!found_continued) problems.push_back(d.name + " lacks " + continued + ", which the diskette before continues");
        // Set only after this diskette's files are done, because its identity speaks about the
        // next one. A diskette without QPPLUS.ID ends the chain.
        continued = id ? identity_of(*id).continued : "";
    }
    if (!continued.empty()) problems.push_back("the last diskette continues " + continued);
    return loaded;
}

}  // namespace sets_test
