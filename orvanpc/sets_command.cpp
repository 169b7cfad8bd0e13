#include "orvanpc/sets_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disklib/set_identity.h"
#include "orvanpc/fat12_image.h"
#include "orvanpc/machine_folder.h"
#include "orvanpc/set_description.h"
#include "orvanpc/set_faults.h"
#include "orvanpc/set_plan.h"
#include "pc/config.h"
#include "pc/dos_time.h"
#include "pc/drives/diskette_folder.h"

namespace fs = std::filesystem;

namespace orvanpc {

const char* const SETS_USAGE =
    "       orvanpc sets [--type TYPE] [--images] [--stamp \"mm-dd-yyyy hh:mm:ss\"] [--fault F]... [--description FILE] DIR\n";

namespace {

[[noreturn]] void bad_usage(const std::string& message) {
    throw Failure(EXIT_BAD_USAGE, "sets: " + message + "\nusage:\n" + SETS_USAGE);
}

struct Options {
    std::string type = "1.2M";
    bool images = false;
    std::string stamp;  // empty: now
    std::vector<Fault> faults;
    std::string description;  // empty: the one built in
    std::string dir;
};

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 == args.size()) bad_usage(a + " needs a value");
            return args[++i];
        };
        if (a == "--images") {
            o.images = true;
        } else if (a == "--type") {
            const pc::DisketteType* t = pc::diskette_type(value());
            if (!t) bad_usage("\"" + args[i] + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)");
            o.type = t->name;
        } else if (a == "--stamp") {
            o.stamp = value();
        } else if (a == "--fault") {
            o.faults.push_back(parse_fault(value()));
        } else if (a == "--description") {
            o.description = value();
        } else if (a.size() > 1 && a[0] == '-') {
            bad_usage("unknown option " + a);
        } else if (o.dir.empty()) {
            o.dir = a;
        } else {
            bad_usage("one folder only: " + a);
        }
    }
    if (o.dir.empty()) bad_usage("name the folder to write the sets into");
    return o;
}

// The stamp's moment: "mm-dd-yyyy hh:mm:ss", in DOS's years.
std::tm stamp_time(const std::string& stamp) {
    const std::string form = "nn-nn-nnnn nn:nn:nn";
    bool ok = stamp.size() == form.size();
    for (size_t i = 0; ok && i < form.size(); ++i)
        ok = form[i] == 'n' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == form[i];
    std::tm t{};
    if (ok) {
        auto n = [&](size_t at, size_t len) { return std::stoi(stamp.substr(at, len)); };
        t.tm_mon = n(0, 2) - 1;
        t.tm_mday = n(3, 2);
        t.tm_year = n(6, 4) - 1900;
        t.tm_hour = n(11, 2);
        t.tm_min = n(14, 2);
        t.tm_sec = n(17, 2);
        t.tm_isdst = -1;
        int year = t.tm_year + 1900;
        bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        ok = t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 && t.tm_mday <= days[t.tm_mon] && year >= 1980 &&
             year <= 2107 && t.tm_hour < 24 && t.tm_min < 60 && t.tm_sec < 60;
    }
    if (!ok) bad_usage("the stamp \"" + stamp + "\" is no time of the form mm-dd-yyyy hh:mm:ss from 1980 to 2107");
    return t;
}

std::string now_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &t);
    return text;
}

// A host file of these bytes; throws with the reason when it cannot be written whole.
void write_host(const std::string& path, std::string_view bytes, int64_t mtime) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    struct timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void make_folder(const fs::path& p) {
    std::error_code ec;
    fs::create_directory(p, ec);
    if (ec) throw std::runtime_error("cannot make " + p.string() + ": " + ec.message());
}

// A text as a TOML basic string.
std::string toml_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// What every diskette is written with, and the buffers that each file and image is made in.
struct Writing {
    uint8_t type;       // 0 360K ... 3 1.44M
    std::string type_name;
    std::tm moment;
    int64_t host_time;  // of every file written
    std::string bytes;
    std::vector<uint8_t> image;
};

// A diskette folder: .diskette.toml, QPPLUS.ID, the root files and PGMS.
void write_folder(Writing& w, const Diskette& d, const fs::path& folder) {
    make_folder(folder);
    std::string settings = "label = " + toml_text(d.label) + "\ntype = " + toml_text(w.type_name) + "\n";
    if (d.write_protected) settings += "write_protected = true\n";
    if (!d.damaged.empty()) {
        settings += "damaged = [";
        for (size_t i = 0; i < d.damaged.size(); ++i) settings += (i ? ", " : "") + toml_text(d.damaged[i]);
        settings += "]\n";
    }
    write_host((folder / pc::DISKETTE_SETTINGS).string(), settings, w.host_time);
    if (d.identity) write_host((folder / std::string(orvan::SET_ID_FILE)).string(), *d.identity, w.host_time);
    bool pgms = false;
    for (const Piece& p : d.pieces) {
        if (!p.file->root && !pgms) make_folder(folder / "PGMS"), pgms = true;
        w.bytes.resize(p.length);
        p.fill(w.bytes.data());
        write_host((p.file->root ? folder / p.file->name : folder / "PGMS" / p.file->name).string(), w.bytes, w.host_time);
    }
}

// A FAT12 image of the diskette, read-only when it is write-protected.
void write_image(Writing& w, const Diskette& d, const fs::path& file) {
    auto damaged = [&](const std::string& path) {
        return std::find(d.damaged.begin(), d.damaged.end(), path) != d.damaged.end();
    };
    std::vector<ImageFile> files;
    if (const std::optional<std::string>& id = d.identity) {
        std::string name(orvan::SET_ID_FILE);
        files.push_back({name, id->size(), [&](uint8_t* out) { std::memcpy(out, id->data(), id->size()); }, damaged(name)});
    }
    for (const Piece& p : d.pieces)
        files.push_back({p.file->dos_path(), p.length, [&p](uint8_t* out) { p.fill(reinterpret_cast<char*>(out)); },
                         damaged(p.file->dos_path())});
    uint16_t time, date;
    pc::pack_dos_time(w.moment, time, date);
    fat12_image(w.type, d.label, time, date, files, w.image);
    write_host(file.string(), {reinterpret_cast<const char*>(w.image.data()), w.image.size()}, w.host_time);
    if (d.write_protected && chmod(file.c_str(), 0444) != 0)
        throw std::runtime_error("cannot write-protect " + file.string() + ": " + std::strerror(errno));
}

std::string padded(std::string s, size_t width, bool right = false) {
    if (s.size() < width) s.insert(right ? 0 : s.size(), width - s.size(), ' ');
    return s;
}

// Writes every set into the folder `into`; gives one line of the summary for each.
std::string write_sets(const std::vector<PlannedSet>& plans, Writing& w, bool images, const fs::path& into) {
    std::string summary;
    for (const PlannedSet& plan : plans) {
        fs::path set_folder = into / plan.set->code;
        make_folder(set_folder);
        for (size_t i = 0; i < plan.diskettes.size(); ++i) {
            std::string name = "DISK" + std::to_string(i + 1);
            if (images) write_image(w, plan.diskettes[i], set_folder / (name + ".IMG"));
            else write_folder(w, plan.diskettes[i], set_folder / name);
        }
        size_t n = plan.diskettes.size();
        std::string name = plan.set->name[0] == ' ' ? plan.set->name.substr(1) : plan.set->name;  // " Conversion"
        summary += plan.set->code + "  " + padded(name, 20) + padded(std::to_string(n), 3, true) +
                   padded(n == 1 ? " diskette" : " diskettes", 11) + padded(std::to_string(plan.set->bytes()), 8, true) +
                   " bytes\n";
    }
    return summary;
}

}  // namespace

int sets_command(const std::vector<std::string>& args) {
    Options o = parse(args);
    std::string stamp = o.stamp.empty() ? now_stamp() : o.stamp;
    std::tm moment = stamp_time(stamp);
    const uint8_t type = pc::diskette_type_index(o.type);

    fs::path dir = fs::absolute(o.dir).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();
    std::error_code ec;
    if (fs::exists(dir, ec) && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)))
        throw Failure(EXIT_BAD_USAGE, o.dir + " exists and is not an empty folder: nothing written");

    std::vector<SetDescription> sets;
    if (o.description.empty()) {
        try {
            sets = read_set_description(RELEASE3_SETS_TEXT, RELEASE3_SETS_FILE);
        } catch (const pc::ConfigError& e) {
            throw Failure(EXIT_CANNOT_RUN, "the description built in: " + e.where());
        }
    } else {
        std::ifstream in(o.description, std::ios::binary);
        if (!in) throw Failure(EXIT_BAD_USAGE, "cannot read the description " + o.description);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            sets = read_set_description(text, o.description);
        } catch (const pc::ConfigError& e) {
            throw Failure(EXIT_BAD_USAGE, e.where() + "; nothing written");
        }
    }
    std::vector<PlannedSet> plans;
    try {
        for (const SetDescription& s : sets) plans.push_back(plan_set(s, type, stamp));
    } catch (const std::runtime_error& e) {
        throw Failure(o.description.empty() ? EXIT_CANNOT_RUN : EXIT_BAD_USAGE, e.what() + std::string("; nothing written"));
    }
    apply_faults(plans, o.faults, o.images);

    // Everything goes into a hidden folder beside DIR, which becomes DIR once it is whole; the
    // folders made to hold it go again with it when the run fails.
    fs::path made = dir.parent_path();
    while (!made.parent_path().empty() && made.parent_path() != made && !fs::exists(made.parent_path(), ec))
        made = made.parent_path();
    if (fs::exists(made, ec)) made.clear();
    fs::create_directories(dir.parent_path(), ec);
    std::string making = (dir.parent_path() / ("." + dir.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(making.data())) {
        std::string why = std::strerror(errno);
        if (!made.empty()) fs::remove_all(made, ec);
        throw Failure(EXIT_CANNOT_RUN, "cannot make a folder beside " + dir.string() + ": " + why);
    }
    std::tm local = moment;
    Writing w{type, o.type, moment, int64_t(std::mktime(&local)), {}, {}};
    std::string summary;
    try {
        summary = write_sets(plans, w, o.images, making);
        fs::rename(making, dir);
    } catch (const std::exception& e) {
        fs::remove_all(making, ec);
        if (!made.empty()) fs::remove_all(made, ec);
        throw Failure(EXIT_CANNOT_RUN, std::string(e.what()) + "; nothing written");
    }
    uint64_t bytes = 0;
    size_t diskettes = 0;
    for (const PlannedSet& plan : plans) bytes += plan.set->bytes(), diskettes += plan.diskettes.size();
    std::fputs(summary.c_str(), stdout);
    std::printf("%zu sets, %zu diskettes, %llu bytes: %s %s in %s (stamp %s)\n", plans.size(), diskettes,
                static_cast<unsigned long long>(bytes), o.type.c_str(), o.images ? "images" : "diskette folders",
                o.dir.c_str(), stamp.c_str());
    return EXIT_RAN;
}

}  // namespace orvanpc
