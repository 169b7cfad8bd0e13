// The commands on directories and drives: DIR, CD and CHDIR, MD and MKDIR, RD and RMDIR, "A:".
#include <cstdio>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/text.h"

namespace command {

// Carries out the directory and drive commands and supplies path helpers that the file commands
// share. DIR turns its argument into a search pattern, collects the matches, then prints them one
// to a line or five to a row, with a footer of count and free space. Drives are numbers counted
// from 0 for A. The DOS calls here return nonzero on failure, except select_drive, which is true
// on success.
bool drive_and_directory(int drive, std::string& out) {
    std::string dir;
    if (dos::current_dir(drive, dir)) return false;
    out = std::string(1, char('A' + drive)) + ":\\" + dir;
    return true;
}

std::string full_path(const std::string& path) {
    int drive = path_drive(path);
    // A relative path is completed from the current directory of its own drive, which need not be
    // the current drive.
    if (drive < 0) drive = dos::current_drive();
    std::string dir;
    dos::current_dir(drive, dir);
    return fold_path(char('A' + drive), dir, path);
}

bool is_directory(const std::string& path) {
    uint16_t attributes = 0;
    // 0x10 is the directory attribute; a name whose attributes cannot be read counts as no
    // directory.
    return dos::get_attributes(path, attributes) == 0 && (attributes & 0x10);
}

static bool drive_exists(int drive) {
    dos::FreeSpace space;
    // The range is tested first, so DOS is not asked about the negative number that stands for "no
    // drive".
    return drive >= 0 && drive < 26 && dos::disk_free(drive, space) == 0;
}

std::string volume_line(int drive) {
    std::string letter(1, char('A' + drive));
    dos::Found f;
    if (dos::find_first(letter + ":\\*.*", dos::VOLUME_LABEL, f) == 0 && (f.attr & 0x08)) {
        std::string label = f.name;
        // The label comes back as a file name with a dot after the eighth character:
        // "HARDDISK.ONE" is shown as "HARDDISKONE".
        if (label.size() > 8 && label[8] == '.') label.erase(8, 1);  // an 11-character label
        return " Volume in drive " + letter + " is " + label;
    }
    return " Volume in drive " + letter + " has no label";
}

// The 11-character form DIR shows an entry in; "." and ".." stand as they are.
static std::string listed_form(const std::string& name) {
    // Padded to 11 characters because the callers cut the result into 8 for the name and 3 for the
    // extension.
    if (name == "." || name == "..") return name + std::string(11 - name.size(), ' ');
    return fcb_form(name);
}

std::string dir_line(const dos::Found& f) {
    std::string fcb = listed_form(f.name);
    char size[16];
    if (f.attr & 0x10) {
        // Nine characters, as wide as the size field below, so the dates stay in one column.
        std::snprintf(size, sizeof size, " <DIR>   ");
    } else {
        std::snprintf(size, sizeof size, "%9u", unsigned(f.size));
    }
    // The date word holds the day in bits 0-4, the month in bits 5-8 and the years since 1980
    // above them: 5217 is day 1, month 3, year 10, shown as 3-01-90.
    unsigned day = f.date & 31, month = (f.date >> 5) & 15, year = (1980 + (f.date >> 9)) % 100;
    unsigned hour = f.time >> 11, minute = (f.time >> 5) & 63;
    // Hours 0 and 12 both show as 12, told apart by "a" and "p"; 13 shows as 1.
    unsigned hour12 = hour % 12 == 0 ? 12 : hour % 12;
    char line[80];
    std::snprintf(line, sizeof line, "%s %s%s  %2u-%02u-%02u  %2u:%02u%c", fcb.substr(0, 8).c_str(),
                  fcb.substr(8, 3).c_str(), size, month, day, year, hour12, minute, hour < 12 ? 'a' : 'p');
    return line;
}

std::string dir_footer(int count, uint32_t free_bytes) {
    char line[80];
    std::snprintf(line, sizeof line, "%9d File(s)%10u bytes free", count, unsigned(free_bytes));
    return line;
}

// What DIR lists for its argument: every file when none is given; a directory's files; a name
// without an extension stands for every extension, an extension without a name for every name.
static std::string dir_pattern(const std::string& filespec) {
    if (filespec.empty()) return "*.*";
    if ((filespec.size() == 2 && filespec[1] == ':') || filespec.back() == '\\') return filespec + "*.*";
    SplitPath sp = split_path(filespec);
    // A directory must be recognised before the extension rule below, or "DATA0" would search for
    // DATA0.* instead of listing what is in it.
    if (!has_wildcards(sp.name) && (sp.name == "." || sp.name == ".." || is_directory(filespec))) return filespec + "\\*.*";
    std::string name = sp.name;
    // "X" becomes "X.*" and ".DAT" becomes "*.DAT". After this line the name holds at least a dot,
    // so name[0] exists.
    if (name.find('.') == std::string::npos) name += ".*";
    if (name[0] == '.') name = "*" + name;
    return sp.directory + name;
}

// DIR [path] [/W] [/P]
void dir_command(const std::string& arguments) {
    Switches sw = take_switches(words(arguments));
    std::string filespec = sw.words.empty() ? "" : sw.words[0];
    int drive = path_drive(filespec);
    if (drive < 0) drive = dos::current_drive();
    if (!drive_exists(drive)) {
        say_line(msg::INVALID_DRIVE);
        return;
    }
    std::string pattern = dir_pattern(filespec);
    // Taken from the pattern, not the argument, so that a directory given as the argument is
    // itself the one shown.
    std::string shown = full_path(split_path(pattern).directory.empty() ? "." : split_path(pattern).directory);
    say("\r\n");
    say_line(volume_line(drive));
    say_line(" Directory of  " + shown);
    say("\r\n");
    std::vector<dos::Found> entries;
    dos::Found f;
    for (dos::Error e = dos::find_first(pattern, dos::WITH_DIRECTORIES, f); !e; e = dos::find_next(f))
        entries.push_back(f);
    if (entries.empty()) {
        say_line(msg::FILE_NOT_FOUND);
        return;
    }
    // The four heading lines already printed. With /P the first pause comes after 20 more lines,
    // at 24; later ones come every 23, as the count restarts at 1.
    int lines = 4;
    auto next_line = [&] {
        if (sw.has('P') && ++lines >= 24) {
            pause_for_key();
            lines = 1;
        }
    };
    if (sw.has('W')) {
        for (size_t i = 0; i < entries.size(); ++i) {
            std::string fcb = listed_form(entries[i].name);
            std::string cell = fcb.substr(0, 8) + " " + fcb.substr(8, 3);
            // Four cells of 12 characters with 4 spaces after each, plus a last cell, make at most
            // 76 columns. The last row may be shorter but still needs its line end.
            bool end_of_row = i % 5 == 4 || i + 1 == entries.size();
            say(end_of_row ? pc::trim_end(cell, " \t") + "\r\n" : cell + "    ");
            if (end_of_row) next_line();
        }
    } else {
        for (const dos::Found& e : entries) {
            say_line(dir_line(e));
            next_line();
        }
    }
    dos::FreeSpace space;
    dos::disk_free(drive, space);
    // Directories are in the count too, "." and ".." included when the search returns them.
    say_line(dir_footer(int(entries.size()), space.free_bytes()));
}

void cd_command(const std::string& arguments) {
    std::string path = first_word(arguments);
    // No argument, or a drive alone, only shows a current directory; "CD B:" does not make B the
    // current drive.
    if (path.empty() || (path.size() == 2 && path[1] == ':')) {
        int drive = path.empty() ? dos::current_drive() : path_drive(path);
        std::string shown;
        if (drive < 0 || !drive_exists(drive) || !drive_and_directory(drive, shown)) {
            say_line(msg::INVALID_DRIVE);
        } else {
            say_line(shown);
        }
        return;
    }
    if (dos::change_dir(path)) say_line("Invalid directory");
}

void md_command(const std::string& arguments) {
    std::string path = first_word(arguments);
    if (path.empty()) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    if (dos::make_dir(path)) say_line("Unable to create directory");
}

void rd_command(const std::string& arguments) {
    std::string path = first_word(arguments);
    if (path.empty()) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    if (dos::remove_dir(path)) say_line("Invalid path, not directory,\r\nor directory not empty");
}

void change_drive(int drive) {
    if (!dos::select_drive(drive)) say_line(msg::INVALID_DRIVE);
}

}  // namespace command
