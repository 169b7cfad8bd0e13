// The commands on files: DEL and ERASE, REN and RENAME, COPY, TYPE.
#include <cstdio>
#include <cstring>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/program.h"
#include "pc/text.h"

namespace command {

// Deletes, renames, copies and types files through DOS calls that return nonzero on failure.
// Searches give bare names, which the commands join to the directory of their pattern again. COPY
// is parsed into a CopyRequest, then goes to copy_each, or to concatenate when several sources
// make one target; both move the data with append_file. All data passes through the one buffer at
// COPY_BUFFER, which the end mark and the Ctrl-Z check also overwrite, so its contents last only
// until the next such use.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> names;
    dos::Found f;
    for (dos::Error e = dos::find_first(pattern, dos::FILES, f); !e; e = dos::find_next(f))
        if (!(f.attr & 0x10)) names.push_back(f.name);
    return names;
}

// A drive, a directory or a path ending in "\" stands for every file in it.
static std::string every_file_spec(const std::string& filespec) {
    if (filespec.size() == 2 && filespec[1] == ':') return filespec + "*.*";
    if (!filespec.empty() && filespec.back() == '\\') return filespec + "*.*";
    std::string last = split_path(filespec).name;
    // Patterns and devices are settled here, before is_directory is asked about the name.
    if (has_wildcards(last) || names_device(filespec)) return filespec;
    if (last == "." || last == ".." || is_directory(filespec)) return filespec + "\\*.*";
    return filespec;
}

static bool confirmed() {
    // Asks again until the answer starts with Y or N. The end of input is tested last, so a Y on
    // the final line of a redirected file still counts, and an exhausted file cannot keep the loop
    // going.
    for (;;) {
        say("Are you sure (Y/N)?");
        std::string answer = pc::upper(skip_delimiters(dos::read_line(20, true)));
        say("\r\n");
        if (!answer.empty() && answer[0] == 'Y') return true;
        if (!answer.empty() && answer[0] == 'N') return false;
        if (dos::input_ended()) return false;  // a redirected input that has run out answers no
    }
}

void del_command(const std::string& arguments) {
    std::vector<std::string> list = take_switches(words(arguments)).words;
    if (list.empty()) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    std::string filespec = every_file_spec(list[0]);
    SplitPath sp = split_path(filespec);
    // Tested on the expanded name, so "DEL DATA0" on a directory is asked about like "DEL
    // DATA0\*.*". The question comes before the search, even if nothing will match.
    if (matches_everything(sp.name) && !confirmed()) return;
    std::vector<std::string> names = matching_files(filespec);
    if (names.empty()) {
        say_line(msg::FILE_NOT_FOUND);
        return;
    }
    int deleted = 0;
    for (const std::string& name : names)
        if (dos::remove(join_path(sp.directory, name)) == 0) ++deleted;
    // Given only when not one file could be deleted; if some were, the rest stay without a
    // message.
    if (deleted == 0) say_line(msg::ACCESS_DENIED);  // read-only files stay
}

void ren_command(const std::string& arguments) {
    std::vector<std::string> list = words(arguments);
    if (list.size() != 2) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    const std::string& pattern = list[1];
    if (pattern.find_first_of("\\:") != std::string::npos) {
        say_line("Invalid parameter");  // the new name has no drive or path of its own
        return;
    }
    SplitPath sp = split_path(list[0]);
    std::vector<std::string> names = matching_files(list[0]);
    // No match and a refused rename share one message, so finding nothing already counts as a
    // failure.
    bool failed = names.empty();
    for (const std::string& name : names) {
        std::string renamed = target_name(name, pattern);
        // A name that would not change counts as a failure without DOS being asked. The loop goes
        // on after a failure, and the message appears once at the end.
        if (renamed.empty() || renamed == name ||
            dos::rename(join_path(sp.directory, name), join_path(sp.directory, renamed)))
            failed = true;  // an existing name is never replaced
    }
    if (failed) say_line(msg::DUPLICATE);
}

CopyRequest parse_copy(const std::string& arguments) {
    CopyRequest rq;
    // The switch in force for names still to come. In "A/B+C D" the /B marks A through the last
    // pointer, then C and D take it from here.
    char mode = 0;
    bool expect_source = true;
    CopyRequest::Item* last = nullptr;
    std::string name;
    auto finish_name = [&] {
        if (name.empty()) return;
        CopyRequest::Item item{name, mode};
        name.clear();
        if (expect_source) {
            rq.sources.push_back(item);
            // Set again after each push_back, since growing the vector can move its items and
            // leave an older pointer dangling.
            last = &rq.sources.back();
            expect_source = false;
        } else if (rq.target.name.empty()) {
            rq.target = item;
            last = &rq.target;
        } else {
            rq.too_many = true;
        }
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        char c = arguments[i];
        // Delimiters only end a name and leave expect_source alone, so "A + B" reads the same as
        // "A+B".
        if (is_delimiter(c)) {
            finish_name();
        } else if (c == '+') {
            finish_name();
            rq.joined = true;
            expect_source = true;
        } else if (c == '/') {
            finish_name();
            // A "/" at the very end has no letter after it; '\0' then matches no switch.
            char sw = i + 1 < arguments.size() ? pc::upper(arguments.substr(i + 1, 1))[0] : '\0';
            if (sw == 'A' || sw == 'B') {
                mode = sw;
                if (last) last->mode = sw;
            }
            if (i + 1 < arguments.size()) ++i;  // /V and others are accepted and change nothing
        } else {
            name += c;
        }
    }
    // The last name has no delimiter after it to finish it.
    finish_name();
    return rq;
}

std::string copied_message(int count) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%9d File(s) copied", count);
    return buf;
}

// Appends what the source gives (in text mode up to its first Ctrl-Z) to the target; false on a
// full disk, with DOS's message.
static bool append_file(uint16_t from, uint16_t to, bool text) {
    // The same memory that the DOS read fills, so the Ctrl-Z can be looked for in place.
    uint8_t* buffer = pc::memory().ptr(pc::DATA_SEGMENT, dos::COPY_BUFFER);
    for (;;) {
        uint16_t got = 0;
        if (dos::read(from, dos::COPY_BUFFER, dos::COPY_SIZE, got) || got == 0) return true;
        uint16_t n = got;
        // 0x1A is Ctrl-Z. If it is the third of five bytes read, n becomes 2: the two bytes before
        // it are written, and the Ctrl-Z and the rest are dropped.
        const void* eof = text ? std::memchr(buffer, 0x1A, got) : nullptr;
        if (eof) n = uint16_t(static_cast<const uint8_t*>(eof) - buffer);
        uint16_t written = 0;
        // DOS reports a full disk as a short count, not an error, so written is compared too.
        // Nothing is written when Ctrl-Z is the first byte.
        if (n > 0 && (dos::write(to, dos::COPY_BUFFER, n, written) || written < n)) {
            say_line("Insufficient disk space");
            return false;
        }
        if (eof) return true;
    }
}

static void write_eof(uint16_t to) {
    pc::memory().write8(pc::DATA_SEGMENT, dos::COPY_BUFFER, 0x1A);
    uint16_t written = 0;
    dos::write(to, dos::COPY_BUFFER, 1, written);
}

// One file onto one target; the target keeps the source's date and time, as DOS's COPY does.
static bool copy_one(const std::string& from_name, const std::string& to_name, bool text_source, bool text_target) {
    uint16_t from = 0, to = 0;
    // The source is opened before the target is created, so a missing source does not empty an
    // existing target.
    if (dos::open(from_name, dos::FOR_READ, from)) {
        say_line(msg::FILE_NOT_FOUND);
        return false;
    }
    if (dos::create(to_name, to)) {
        dos::close(from);
        say_line("File creation error");
        return false;
    }
    bool source_device = dos::is_device(from), target_device = dos::is_device(to);
    // A device has no file length to end it, so its input is read as text, up to Ctrl-Z, whatever
    // the switches say.
    bool ok = append_file(from, to, text_source || source_device);
    if (ok && text_target) write_eof(to);
    // The date and time are set after the last write, as a later write would stamp the file anew,
    // and while both handles are still open.
    uint16_t time = 0, date = 0;
    if (ok && !source_device && !target_device && dos::get_file_time(from, time, date) == 0)
        dos::set_file_time(to, time, date);
    // Closed before the removal below, which works by name.
    dos::close(to);
    dos::close(from);
    if (!ok && !target_device) dos::remove(to_name);  // no half file is left behind
    return ok;
}

static bool names_directory(const std::string& target) {
    // An empty target means the current directory; this test also keeps back() from being called
    // on an empty string.
    if (target.empty() || (target.size() == 2 && target[1] == ':') || target.back() == '\\') return true;
    if (names_device(target)) return false;
    std::string last = split_path(target).name;
    return last == "." || last == ".." || is_directory(target);
}

// Several sources into one target: "COPY A+B C", "COPY A+B" (appends B to A) and "COPY *.TXT ALL".
static int concatenate(const CopyRequest& rq) {
    struct Source {
        std::string path;
        bool text;
    };
    std::vector<Source> sources;
    for (const CopyRequest::Item& item : rq.sources) {
        // Joined files are text unless marked /B, whereas copy_each treats a source as text only
        // with /A.
        bool text = item.mode != 'B';
        if (!has_wildcards(item.name)) {
            sources.push_back({item.name, text});
            continue;
        }
        std::string dir = split_path(item.name).directory;
        for (const std::string& n : matching_files(item.name)) sources.push_back({join_path(dir, n), text});
    }
    // Each source is opened once as a test and missing ones are dropped, so the first that exists
    // decides the target's name and whether this is an append.
    uint16_t probe = 0;
    std::vector<Source> present;
    for (const Source& s : sources)
        if (dos::open(s.path, dos::FOR_READ, probe) == 0) {
            dos::close(probe);
            present.push_back(s);
        }
    if (present.empty()) {
        say_line(msg::FILE_NOT_FOUND);
        return 0;
    }
    std::string first_name = split_path(present[0].path).name;
    std::string target = rq.target.name.empty() ? present[0].path : rq.target.name;
    if (names_directory(target)) {
        target = join_path(target, first_name);
    } else if (has_wildcards(split_path(target).name)) {
        SplitPath tp = split_path(target);
        target = join_path(tp.directory, target_name(first_name, tp.name));
    }
    std::string target_full = full_path(target);
    // When the first source is itself the target, it is opened and extended; creating it would
    // empty it. Full names are compared because one file can be written in several ways.
    bool append = full_path(present[0].path) == target_full;
    uint16_t to = 0;
    uint32_t end = 0;
    if (append ? (dos::open(target, dos::FOR_READ_WRITE, to) || dos::seek(to, 2, 0, end)) : dos::create(target, to) != 0) {
        say_line("File creation error");
        return 0;
    }
    if (append && present[0].text && end > 0) {
        // text is appended over the Ctrl-Z that ends the first file
        uint16_t got = 0;
        // The seek puts the new position back into end. For a 100-byte file end goes from 100 to
        // 99, the last byte is read, and a Ctrl-Z there sends the position back to 99 to be
        // overwritten; otherwise writing starts at 100.
        dos::seek(to, 0, int32_t(end - 1), end);
        dos::read(to, dos::COPY_BUFFER, 1, got);
        if (got == 1 && pc::memory().read8(pc::DATA_SEGMENT, dos::COPY_BUFFER) == 0x1A)
            dos::seek(to, 0, int32_t(end), end);
        else
            dos::seek(to, 2, 0, end);
    }
    bool ok = true;
    for (size_t i = 0; i < present.size() && ok; ++i) {
        say_line(pc::upper(present[i].path));
        if (i == 0 && append) continue;
        // In "COPY A+B B" creating the target has already emptied B, so it is skipped. Reading the
        // target while adding to it would also copy its own new data.
        if (full_path(present[i].path) == target_full) {
            say_line("Content of destination lost before copy");
            continue;
        }
        uint16_t from = 0;
        if (dos::open(present[i].path, dos::FOR_READ, from)) continue;
        ok = append_file(from, to, present[i].text);
        dos::close(from);
    }
    // A /B given before the target reaches it through parse_copy, so "COPY /B A+B C" ends without
    // an added Ctrl-Z.
    if (ok && rq.target.mode != 'B') write_eof(to);
    dos::close(to);
    // One target was made, however many sources went into it.
    return ok ? 1 : 0;
}

static int copy_each(const CopyRequest& rq) {
    // Without a "+" parse_copy accepts just one source, and copy_command has refused an empty
    // list, so sources[0] is the whole request.
    std::string filespec = every_file_spec(rq.sources[0].name);
    SplitPath sp = split_path(filespec);
    bool wild = has_wildcards(sp.name);
    // A plain name is not searched for: a device can then be a source, and a missing file is
    // reported when copy_one opens it.
    std::vector<std::string> names = wild ? matching_files(filespec) : std::vector<std::string>{sp.name};
    if (names.empty()) {
        say_line(msg::FILE_NOT_FOUND);
        return 0;
    }
    const std::string& target = rq.target.name;
    bool into_directory = names_directory(target);
    SplitPath tp = split_path(target);
    bool renaming = !into_directory && has_wildcards(tp.name);
    // Many files onto one plain name are joined. The expanded pattern replaces the source name,
    // which may have been only a directory.
    if (wild && !into_directory && !renaming) {
        CopyRequest joined = rq;
        joined.sources[0].name = filespec;
        return concatenate(joined);
    }
    int copied = 0;
    for (const std::string& name : names) {
        std::string from = join_path(sp.directory, name);
        std::string to = into_directory ? join_path(target, name)
                       : renaming       ? join_path(tp.directory, target_name(name, tp.name))
                                        : target;
        if (wild) say_line(pc::upper(from));
        // Must come before copy_one, whose create would empty the file before it was read.
        if (full_path(from) == full_path(to)) {
            say_line("File cannot be copied onto itself");
            // The remaining names are dropped as well, but the files already copied stay in the
            // count.
            break;
        }
        if (!copy_one(from, to, rq.sources[0].mode == 'A', rq.target.mode == 'A')) break;
        ++copied;
    }
    return copied;
}

void copy_command(const std::string& arguments) {
    CopyRequest rq = parse_copy(arguments);
    if (rq.sources.empty() || rq.too_many) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    int copied = rq.joined ? concatenate(rq) : copy_each(rq);
    // The count is shown after a failure too, then often as 0.
    say_line(copied_message(copied));
}

void type_command(const std::string& arguments) {
    std::vector<std::string> list = words(arguments);
    if (list.size() != 1) {
        say_line(msg::INVALID_PARAMETERS);
        return;
    }
    uint16_t from = 0;
    // Wildcards are refused before DOS is asked to open the name.
    if (has_wildcards(list[0]) || dos::open(list[0], dos::FOR_READ, from)) {
        say_line(msg::FILE_NOT_FOUND);
        return;
    }
    uint8_t* buffer = pc::memory().ptr(pc::DATA_SEGMENT, dos::COPY_BUFFER);
    for (;;) {
        uint16_t got = 0, written = 0;
        if (dos::read(from, dos::COPY_BUFFER, dos::COPY_SIZE, got) || got == 0) break;
        const void* eof = std::memchr(buffer, 0x1A, got);
        // Output stops just before the first Ctrl-Z, so what follows it in the file is not shown.
        uint16_t n = eof ? uint16_t(static_cast<const uint8_t*>(eof) - buffer) : got;
        if (n > 0) dos::write(dos::STDOUT, dos::COPY_BUFFER, n, written);
        // A short or failed write ends the listing. n can be 0 only when Ctrl-Z was found, and
        // that ends it as well.
        if (eof || written < n) break;
    }
    dos::close(from);
}

}  // namespace command
