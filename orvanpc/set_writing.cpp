/*
 * Puts planned sets on the host's disk, as diskette folders or as FAT12 images. write_sets makes a
 * folder for each set and hands its diskettes in order to write_folder or write_image, which both
 * end in write_host. One Writing travels through these calls with the type, the time and two
 * reused buffers. Errors are thrown as std::runtime_error and nothing is cleaned up here, so a
 * failed run leaves a partial tree for the caller to remove.
 */
#include "orvanpc/set_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "disklib/set_identity.h"
#include "orvanpc/fat12_image.h"
#include "pc/config.h"
#include "pc/dos_time.h"
#include "pc/drives/diskette_folder.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

// A host file of these bytes; throws with the reason when it cannot be written whole.
void write_host(const std::string& path, std::string_view bytes, int64_t mtime) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each round goes on from what is done. An
        // interrupted call is simply repeated.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first because close may change it. A write of 0 bytes sets no errno
            // and is reported as a full disk; going round again could loop forever.
            int e = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(e));
        }
        done += size_t(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    // The times are set after the last write, which would otherwise move the modification time to
    // now.
    struct timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void make_folder(const fs::path& p) {
    std::error_code ec;
    // A folder that already exists is no error to create_directory, but a missing parent is, so
    // callers must make folders from the outside in.
    fs::create_directory(p, ec);
    if (ec) throw std::runtime_error("cannot make " + p.string() + ": " + ec.message());
}

// A text as a TOML basic string.
std::string toml_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // DOS paths need this: PGMS\APPOST.EXE is written as "PGMS\\APPOST.EXE", since a lone
        // backslash starts an escape in a TOML basic string.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// What every diskette is written with, and the buffers that each file and image is made in.
struct Writing {
    // write_sets fills this struct by position, so the order of the fields matters.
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
    // Protection is only a setting here; the host files keep their ordinary mode, unlike an image,
    // which is made read-only.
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
        // PGMS is made at the first piece that belongs in it, so a diskette with root files alone
        // gets no such folder.
        if (!p.file->root && !pgms) make_folder(folder / "PGMS"), pgms = true;
        // The buffer must be exactly the length of the piece: write_host writes all of it, and a
        // longer file before this one would leave its tail.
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
    // The fill functions point into d instead of copying its bytes, so d must stay unchanged until
    // the image is made.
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
    // Comes after write_host, which has to open the file for writing.
    if (d.write_protected && chmod(file.c_str(), 0444) != 0)
        throw std::runtime_error("cannot write-protect " + file.string() + ": " + std::strerror(errno));
}

// Pads on the right, or on the left when `right` is set: "13" at width 3 becomes " 13". Longer
// text is kept whole and pushes the columns after it along.
std::string padded(std::string s, size_t width, bool right = false) {
    if (s.size() < width) s.insert(right ? 0 : s.size(), width - s.size(), ' ');
    return s;
}

}  // namespace

std::string write_sets(const std::vector<PlannedSet>& plans, uint8_t type, const std::tm& moment, bool images,
                       const std::string& into) {
    // mktime may rewrite the tm it is given, so it works on a copy and `moment` keeps the stamp's
    // own fields for the DOS time.
    std::tm local = moment;
    Writing w{type, pc::diskette_type(type).name, moment, int64_t(std::mktime(&local)), {}, {}};
    std::string summary;
    for (const PlannedSet& plan : plans) {
        fs::path set_folder = fs::path(into) / plan.set->code;
        make_folder(set_folder);
        for (size_t i = 0; i < plan.diskettes.size(); ++i) {
            // The name follows the position, not Diskette::number; this is what makes a swapped
            // fault visible.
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

}  // namespace orvanpc
