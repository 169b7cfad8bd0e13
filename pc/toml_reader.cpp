// This file also compiles toml++'s implementation, which the PC links in place of its shared
// library (CMakeLists.txt).
#define TOML_IMPLEMENTATION
#include "pc/toml_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "pc/drives/diskette_folder.h"
#include "pc/kernel.h"

namespace fs = std::filesystem;

namespace pc {

namespace {

// Worded to complete "must be ..., not ..." in wrong_type's message.
const char* type_name(toml::node_type t) {
    switch (t) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a text";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    default: return "nothing";
    }
}

// The bytes of a regular file of at most TOML_FILE_MAX bytes. Opened without waiting, so that a
// FIFO is refused rather than waited on; a device or folder is refused before it is read.
std::string read_toml_text(const std::string& file, const std::string& unreadable) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw ConfigError(file, 0, unreadable);
        throw ConfigError(file, 0, std::string("cannot be read: ") + strerror(errno));
    }
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0) why = std::string("cannot be read: ") + strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = "is a folder, not a file";
    else if (!S_ISREG(st.st_mode)) why = "is no regular file (a device, a FIFO or a socket)";
    else if (uint64_t(st.st_size) > TOML_FILE_MAX) why = "is larger than " + std::to_string(TOML_FILE_MAX) + " bytes";
    std::string text;
    if (why.empty()) {
        // what it holds now, which may be more than it held a moment ago: read in blocks up to
        // one byte beyond the limit, the string growing with what comes
        char block[8192];
        size_t got = 0;
        while (got <= TOML_FILE_MAX) {
            ssize_t n = ::read(fd, block, std::min(sizeof block, TOML_FILE_MAX + 1 - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) why = std::string("cannot be read: ") + strerror(errno);
                break;
            }
            text.append(block, size_t(n));
            got += size_t(n);
        }
        if (got > TOML_FILE_MAX) why = "is larger than " + std::to_string(TOML_FILE_MAX) + " bytes";
        text.resize(got);
    }
    ::close(fd);
    if (!why.empty()) throw ConfigError(file, 0, why);
    return text;
}

// A scan of TOML text for how deep it nests, without parsing it: strings and comments passed
// over, the parts of each key and table header counted, and the arrays and inline tables open.
// It counts at least as many levels as the parser will descend.
class NestingScan {
public:
    NestingScan(const std::string& text, int most) : t_(text), most_(most) {}

    int fault_line() {
        while (i_ < t_.size()) {
            char c = t_[i_];
            if (c == '"' || c == '\'') {
                skip_string();
                statement_start_ = false;
            } else if (c == '#') {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
            } else if (c == '\n') {
                ++line_;
                ++i_;
                // Inside an open array a newline doesn't end the statement. Otherwise a nested "["
                // at the start of the next line would be taken for a table header.
                if (open_.empty()) start_statement();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (statement_start_ && c == '[') {
                if (!header()) return line_;
            } else {
                statement_start_ = false;
                step(c);
                ++i_;
                if (depth() > most_) return line_;
            }
        }
        return 0;
    }

private:
    struct Open {
        char bracket;   // '[' an array, '{' an inline table
        int key_parts;  // of the key whose value it is
    };
    const std::string& t_;
    const int most_;
    size_t i_ = 0;
    int line_ = 1;
    std::vector<Open> open_;
    int open_keys_ = 0;      // the key parts of everything open
    int header_ = 0;         // the levels of the table header in force
    bool in_key_ = true;     // reading a key, else a value
    bool statement_start_ = true;
    int key_parts_ = 1;      // of the key being read, or of the key whose value is being read

    int depth() const { return header_ + open_keys_ + key_parts_ + int(open_.size()); }

    void start_statement() {
        in_key_ = true;
        statement_start_ = true;
        key_parts_ = 1;
    }

    void step(char c) {
        // Only dots in a key count; the one in a value such as 1.5 adds no level.
        if (in_key_ && c == '.') {
            ++key_parts_;
        } else if (in_key_ && c == '=') {
            in_key_ = false;
        } else if (!in_key_ && (c == '[' || c == '{')) {
            // The key's parts move from key_parts_ into open_keys_, so they still count while the
            // bracket is open but are not counted twice. An inline table then starts a key of its
            // own, an array does not.
            open_.push_back({c, key_parts_});
            open_keys_ += key_parts_;
            in_key_ = c == '{';
            key_parts_ = in_key_ ? 1 : 0;
        } else if ((c == ']' || c == '}') && !open_.empty()) {
            // Takes back exactly what the opening bracket added, so that siblings don't add up:
            // "[[1], [2]]" is no deeper than "[[1]]".
            open_keys_ -= open_.back().key_parts;
            open_.pop_back();
            in_key_ = false;
            key_parts_ = 0;
        } else if (c == ',' && !open_.empty() && open_.back().bracket == '{') {
            in_key_ = true;  // the next key of the inline table
            key_parts_ = 1;
        }
    }

    // A table header, [a.b.c] or [[a.b.c]]: each part a table, the double brackets an array too.
    // False when it alone is too deep.
    bool header() {
        // Replaces the previous header's levels, since a header is not relative to the one before
        // it. "[a.b.c]" gives 1 + 2 dots = 3, and "[[a.b]]" gives 2 + 1 = 3.
        header_ = t_.compare(i_, 2, "[[") == 0 ? 2 : 1;
        i_ += size_t(header_);
        while (i_ < t_.size() && t_[i_] != ']' && t_[i_] != '\n') {
            if (t_[i_] == '"' || t_[i_] == '\'') {
                skip_string();
                continue;
            }
            if (t_[i_] == '.') ++header_;
            ++i_;
        }
        while (i_ < t_.size() && t_[i_] == ']') ++i_;
        statement_start_ = false;
        in_key_ = false;
        key_parts_ = 0;
        return header_ <= most_;
    }

    // A string that starts at i_ (at its quote), its lines counted.
    void skip_string() {
        char q = t_[i_];
        // An empty string "" is not mistaken for a triple quote, because all three characters must
        // match.
        bool multi = t_.compare(i_, 3, std::string(3, q)) == 0;
        i_ += multi ? 3 : 1;
        while (i_ < t_.size()) {
            char c = t_[i_];
            // Only double-quoted strings have escapes. The pair is skipped together so that an
            // escaped quote doesn't end the string; in a single-quoted one a backslash is plain
            // text.
            if (c == '\\' && q == '"' && i_ + 1 < t_.size()) {
                if (t_[i_ + 1] == '\n') ++line_;
                i_ += 2;
            } else if (multi ? t_.compare(i_, 3, std::string(3, q)) == 0 : c == q) {
                i_ += multi ? 3 : 1;
                return;
            } else if (c == '\n' && !multi) {
                return;  // unterminated: the parser says so
            } else {
                if (c == '\n') ++line_;
                ++i_;
            }
        }
    }
};

}  // namespace

int toml_too_deep(const std::string& text, int most) { return NestingScan(text, most).fault_line(); }

toml::table parse_toml_file(const std::string& file, const std::string& unreadable) {
    return parse_toml_text(read_toml_text(file, unreadable), file);
}

toml::table parse_toml_text(const std::string& text, const std::string& file) {
    // Must come before the parse, which descends level by level into the text.
    if (int line = toml_too_deep(text, TOML_NESTING_MAX))
        throw ConfigError(file, line, "nests tables, keys and arrays deeper than " + std::to_string(TOML_NESTING_MAX) + " levels");
    try {
        return toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        throw ConfigError(file, int(e.source().begin.line), e.description().data());
    }
}

toml::table TomlReader::parse(const std::string& unreadable) const { return parse_toml_file(file, unreadable); }

// Always throws. The getters rely on this: they read their value right after a failed check would
// have called it, with no return between.
void TomlReader::fail(const toml::node& n, const std::string& reason) const {
    throw ConfigError(file, int(n.source().begin.line), reason);
}

void TomlReader::wrong_type(const toml::node& n, const std::string& name, const char* wanted) const {
    fail(n, name + " must be " + wanted + ", not " + type_name(n.type()));
}

void TomlReader::unknown(const toml::node& n, const std::string& key, const std::string& where) const {
    fail(n, "unknown key \"" + key + "\" in " + where);
}

int64_t TomlReader::integer(const toml::node& n, const std::string& name, int64_t lo, int64_t hi) const {
    // value_exact converts nothing, so 3.0 or true is refused as the wrong type instead of
    // becoming an integer. Both lo and hi are allowed values.
    auto v = n.value_exact<int64_t>();
    if (!v) wrong_type(n, name, "an integer");
    if (*v < lo || *v > hi)
        fail(n, name + " must be " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + std::to_string(*v));
    return *v;
}

std::string TomlReader::text(const toml::node& n, const std::string& name) const {
    auto v = n.value_exact<std::string>();
    if (!v) wrong_type(n, name, "a text");
    return *v;
}

bool TomlReader::boolean(const toml::node& n, const std::string& name) const {
    auto v = n.value_exact<bool>();
    if (!v) wrong_type(n, name, "true or false");
    return *v;
}

const toml::table& TomlReader::table(const toml::node& n, const std::string& name) const {
    // The reference points into the parsed document, so it is valid only as long as that node
    // lives.
    if (!n.is_table()) wrong_type(n, name, "a table");
    return *n.as_table();
}

std::string TomlReader::host_path(const std::string& rel) const {
    // An absolute rel replaces base altogether. Normalizing works on the text alone and follows no
    // links: base "/pc" with "../kit/" gives "/kit/", and the loop below drops the last slash but
    // keeps a lone "/".
    std::string p = (base / rel).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string TomlReader::kept_path(const toml::node& n, const std::string& name, const std::string& rel) const {
    std::string p = host_path(rel);
    // The limit applies to the resolved path, so a short rel can still fail under a long base.
    if (p.size() >= size_t(HOST_PATH_MAX))
        fail(n, name + " \"" + rel + "\" is longer than " + std::to_string(HOST_PATH_MAX - 1) + " characters as a host path");
    return p;
}

uint64_t TomlReader::size(const toml::node& n, const std::string& name) const {
    // A plain integer is a byte count, refused when negative before the cast could turn it into a
    // huge size. Anything else must be a text such as "32M".
    if (auto bytes = n.value_exact<int64_t>()) {
        if (*bytes <= 0) fail(n, name + " must be more than 0 bytes");
        return uint64_t(*bytes);
    }
    std::string t = text(n, name);
    auto bytes = parse_size(t);
    if (!bytes) fail(n, name + " \"" + t + "\" is no size (say \"32M\", \"1440K\" or a number of bytes)");
    if (*bytes == 0) fail(n, name + " must be more than 0 bytes");
    return *bytes;
}

std::string TomlReader::folder(const toml::node& n, const std::string& name) const {
    std::string rel = text(n, name);
    std::string p = kept_path(n, name, rel);
    std::error_code ec;
    // With ec passed, a failed lookup doesn't throw; a path that can't be examined is reported as
    // not existing.
    if (!fs::exists(p, ec)) fail(n, name + " \"" + rel + "\" does not exist");
    if (!fs::is_directory(p, ec)) fail(n, name + " \"" + rel + "\" is no folder");
    return p;
}

std::string TomlReader::diskette(const toml::node& n, const std::string& name) const {
    std::string rel = text(n, name);
    std::string p = kept_path(n, name, rel);
    // An empty answer means the path is acceptable. This comes first because the two checks after
    // it pass over anything that is not a folder.
    std::string why = diskette_problem(p);
    if (!why.empty()) fail(n, name + " \"" + rel + "\" " + why);
    outside_state(n, name, rel, p);
    diskette_settings(n, name, p);
    return p;
}

void TomlReader::outside_state(const toml::node& n, const std::string& name, const std::string& rel,
                               const std::string& host) const {
    std::error_code ec;
    // With no state folder set there is nothing to overlap.
    if (state.empty() || !fs::is_directory(host, ec)) return;
    std::string why = state_overlap(host, state);
    if (!why.empty()) fail(n, name + " \"" + rel + "\" " + why);
}

void TomlReader::diskette_settings(const toml::node& n, const std::string& name, const std::string& host) const {
    std::error_code ec;
    if (!fs::is_directory(host, ec)) return;
    try {
        // The result is dropped: the load is made for its errors, so that bad settings are
        // reported while the configuration is read.
        load_diskette_settings(host, diskette_type_index("1.2M"));
    } catch (const ConfigError& e) {
        // The error keeps the settings file and line as its place, and the message adds where the
        // configuration named the diskette, so both can be found.
        throw ConfigError(shown(e.file), e.line,
                          std::string(e.what()) + " (the " + name + " at " + file + ":" +
                              std::to_string(n.source().begin.line) + ")");
    }
}

std::string TomlReader::shown(const std::string& host) const {
    // Gives a path under base in the form the configuration file itself was named. With file
    // "conf/pc.toml" and base "/w/conf", "/w/conf/disks/a" becomes "conf/disks/a". A path outside
    // base, or one that can't be made relative to it, stays as it is.
    fs::path rel = fs::path(host).lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return host;
    return (fs::path(file).parent_path() / rel).lexically_normal().string();
}

}  // namespace pc
