// `orvanpc diskette image` and `orvanpc diskette folder`: a tree of DOS entries copied between a
// diskette folder (a host folder drive) and an image (a FAT image drive), each through its drive.
#include "orvanpc/diskette_convert.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "orvanpc/machine_folder.h"
#include "pc/config.h"
#include "pc/drives/diskette_folder.h"
#include "pc/drives/fat12.h"
#include "pc/drives/fat_image.h"
#include "pc/dos_time.h"
#include "pc/text.h"
#include "pc/drives/host_folder.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

constexpr uint64_t UNLIMITED = 1ull << 40;   // a host folder written or read whole, whatever it holds
constexpr uint8_t NO_TYPE = 0xFF;            // a .diskette.toml that names no type
// The attributes carried over between drives. The directory bit is left out, so an entry's
// attributes can be masked with this before they go to create or set_attributes.
constexpr uint8_t FILE_ATTRIBUTES = pc::attr::READ_ONLY | pc::attr::HIDDEN | pc::attr::SYSTEM | pc::attr::ARCHIVE;

// Puts a failed Status into words. A device error goes before a DOS error: the second switch is
// reached only when the device reports none.
std::string describe(const pc::Status& s) {
    switch (s.device) {
    case pc::deverr::NONE: break;
    case pc::deverr::WRITE_PROTECT: return "write protect error";
    case pc::deverr::NOT_READY: return "the diskette cannot be opened";
    case pc::deverr::DATA_ERROR: return "data error (a damaged cluster chain)";
    case pc::deverr::UNKNOWN_MEDIA: return "unknown media";
    case pc::deverr::SECTOR_NOT_FOUND: return "sector not found (the image ends before it)";
    case pc::deverr::WRITE_FAULT: return "write fault (the host refused the write)";
    default: return "device error " + std::to_string(s.device);
    }
    switch (s.error) {
    case pc::doserr::FILE_NOT_FOUND: return "file not found";
    case pc::doserr::PATH_NOT_FOUND: return "path not found";
    case pc::doserr::ACCESS_DENIED: return "access denied";
    default: return "DOS error " + std::to_string(s.error);
    }
}

// The root is the empty path and shows as "\"; the parts SUB and A.TXT show as "\SUB\A.TXT".
std::string shown(const pc::DosPath& p) {
    std::string s;
    for (const std::string& part : p) s += "\\" + part;
    return s.empty() ? "\\" : s;
}

pc::DosPath child(const pc::DosPath& dir, const std::string& name) {
    pc::DosPath p = dir;
    p.push_back(name);
    return p;
}

// Both tests are needed: access alone says yes to root even for a file of mode 0444, and the mode
// bits alone do not tell whether this user may write or the file system is mounted read-only.
bool host_writable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) && access(path.c_str(), W_OK) == 0;
}

void refuse_existing(const std::string& target) {
    std::error_code ec;
    // The link itself is looked at, so a dangling symbolic link counts as existing. A status that
    // cannot be read is refused too; only a definite "not found" passes.
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found)
        throw Failure(EXIT_BAD_USAGE, target + " exists already: orvanpc diskette never writes over anything");
}

// A hidden name beside the target, for writing it before it is whole.
std::string temporary_beside(const std::string& target) {
    // The same parent folder keeps the later rename within one file system. "/d/disk.img" gives
    // "/d/.disk.img.XXXXXX", whose six X's mkstemp or mkdtemp replaces.
    fs::path t = fs::absolute(target);
    return (t.parent_path() / ("." + t.filename().string() + ".XXXXXX")).string();
}

// The mode a new file or folder gets where the host's umask takes the bits it takes.
mode_t usual_mode(mode_t wanted) {
    // The umask can only be read by setting it, so it is zero for a moment and then put back, for
    // the whole process. With a umask of 022, 0666 gives 0644 and 0777 gives 0755.
    mode_t mask = umask(0);
    umask(mask);
    return wanted & ~mask;
}

// Makes a read-only tree removable, then removes it.
void remove_tree(const std::string& path) {
    // Removing an entry needs write permission on its directory, so the owner's rights are added
    // from the top down before the removal. Errors are put into ec and ignored, as this runs from
    // a destructor, often while another failure is on its way.
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

// Removes a half-made target unless it was finished.
struct Unfinished {
    // An empty path means there is nothing to remove. It is cleared when the temporary could not
    // be made and by finish once the target is in place; any other way out, an exception included,
    // removes the tree.
    std::string path;
    ~Unfinished() {
        if (!path.empty()) remove_tree(path);
    }
};

// Puts the finished temporary at the target's name, which nobody may have taken meanwhile.
void finish(Unfinished& made, const std::string& target) {
    // The callers look for an existing target at their start, but the copy takes time.
    // RENAME_NOREPLACE makes the test and the rename one step, so a target that appeared meanwhile
    // is kept and reported.
    if (renameat2(AT_FDCWD, made.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) refuse_existing(target);
        throw Failure(EXIT_CANNOT_RUN, "cannot put " + target + " in place: " + std::strerror(errno));
    }
    // The path now belongs to the target, so the destructor must leave it alone.
    made.path.clear();
}

// Copies a tree of DOS entries from one drive to another: each directory, then what it holds,
// then its own attributes and time (set_dir); each file with its bytes, time and attributes.
struct TreeCopy {
    pc::Drive& from;
    pc::Drive& to;
    std::string from_name;  // for messages: the folder or image read
    // Left to the caller because the two kinds of drive take a directory's time differently: the
    // image through its own call, the host folder through the host's file system.
    std::function<pc::Status(const pc::DosPath&, const pc::DirEntry&)> set_dir;

    void check(const pc::Status& s, const pc::DosPath& p) const {
        if (!s.ok()) throw Failure(EXIT_CANNOT_RUN, from_name + " " + shown(p) + ": " + describe(s));
    }

    // Works depth first, a directory being made before its contents. The root, called with an
    // empty path, gets no attributes or time of its own.
    void copy(const pc::DosPath& dir) {
        std::vector<pc::DirEntry> entries;
        check(from.list(dir, entries), dir);
        for (const pc::DirEntry& e : entries) {
            pc::DosPath p = child(dir, e.name);
            if (e.attr & pc::attr::DIRECTORY) {
                check(to.make_dir(p), p);
                copy(p);
                // Comes after the contents: adding files to a host directory changes its time,
                // which would undo what was set before.
                check(set_dir(p, e), p);
            } else {
                file(p, e);
            }
        }
    }

    void file(const pc::DosPath& p, const pc::DirEntry& e) {
        std::unique_ptr<pc::File> in, out;
        check(from.open(p, pc::OpenFor::read, in), p);
        std::string bytes(e.size, '\0');
        uint32_t done = 0;
        // The size in the directory entry is what is asked for. A file whose data ends sooner, say
        // 1024 bytes for an entry of 3000, is refused rather than copied short or filled with
        // zeros.
        check(in->read(0, bytes.data(), e.size, done), p);
        if (done != e.size)
            throw Failure(EXIT_CANNOT_RUN, from_name + " " + shown(p) + ": only " + std::to_string(done) + " of its " +
                                               std::to_string(e.size) + " bytes could be read");
        uint8_t a = e.attr & FILE_ATTRIBUTES;
        check(to.create(p, a, out), p);
        check(out->write(0, bytes.data(), e.size, done), p);
        // A write that succeeds with fewer bytes is DOS's way of saying that the disk is full, so
        // this counts as input that does not fit, not as a device failure.
        if (done != e.size) throw Failure(EXIT_BAD_USAGE, shown(p) + " does not fit");
        // Set after the data, so that the write does not leave the present time in the entry.
        check(out->set_time(e.time, e.date), p);
        // Closed before the attributes are set once more: DOS gives a written file the archive
        // attribute, which the source file may not have.
        out.reset();
        check(to.set_attributes(p, a), p);
    }
};

// What the files of a folder take on a diskette of geometry g.
struct Needs {
    // Clusters of files and subdirectories. The root directory has a fixed area of its own on the
    // diskette and is counted in entries instead.
    uint64_t clusters = 0;
    size_t root_entries = 0;
    size_t hidden_names = 0;  // host names no DOS name, which stay out
};

// Adds to n through the whole tree, without writing anything. The cluster size is the target
// diskette's, not the source folder's.
void measure(pc::Drive& d, const std::string& host, const pc::DosPath& dir, uint32_t cluster, Needs& n) {
    std::vector<pc::DirEntry> entries;
    // A directory that cannot be listed counts as nothing here; the copy lists it again and
    // reports the failure.
    if (!d.list(dir, entries).ok()) return;
    std::error_code ec;
    size_t host_names = 0;
    for (const auto& e : fs::directory_iterator(host, ec))
        host_names += !(dir.empty() && e.path().filename() == pc::DISKETTE_SETTINGS);
    // The drive lists only names DOS can have, so the surplus on the host is what stays out: 5
    // host names and 3 entries give 2. The test keeps the unsigned difference from wrapping. The
    // settings file in the root is not counted.
    n.hidden_names += host_names > entries.size() ? host_names - entries.size() : 0;
    if (dir.empty()) n.root_entries = entries.size();
    for (const pc::DirEntry& e : entries) {
        if (e.attr & pc::attr::DIRECTORY) {
            std::vector<pc::DirEntry> inside;
            d.list(child(dir, e.name), inside);
            // The two extra entries are "." and "..". With 32-byte entries and 512-byte clusters,
            // 14 files fill 16 entries and one cluster exactly; a 15th makes 544 bytes and takes a
            // second. An empty directory still takes one.
            n.clusters += ((inside.size() + 2) * pc::fat12::ENTRY + cluster - 1) / cluster;
            measure(d, host + "/" + e.name, child(dir, e.name), cluster, n);
        } else {
            // Rounded up: 513 bytes take two clusters of 512, an empty file none. The 64-bit sum
            // cannot overflow for sizes near 4 GB.
            n.clusters += (uint64_t(e.size) + cluster - 1) / cluster;
        }
    }
}

// The host folder of a DOS path in a folder written by a HostFolder drive (new names are in
// upper case).
std::string host_path(const std::string& root, const pc::DosPath& p) {
    std::string s = root;
    for (const std::string& part : p) s += "/" + part;
    return s;
}

}  // namespace

// Name, settings, type and space are checked before anything is written. Then an empty formatted
// image is made under a temporary name, filled through its drive and renamed.
void folder_to_image(const std::string& folder, const std::string& image, const std::string& type_name) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw Failure(EXIT_BAD_USAGE, "diskette folder " + folder + " does not exist");
    std::string ext = pc::lower(fs::path(image).extension().string());
    if (ext != ".img" && ext != ".ima") throw Failure(EXIT_BAD_USAGE, "image " + image + " must end in .img or .ima");
    refuse_existing(image);
    pc::DisketteSettings settings;
    // NO_TYPE goes in as the default so that a folder naming no type can be told from one that
    // does. The type argument wins over the folder's type, and 1.2M is the last resort.
    std::string problem = pc::read_diskette_settings(folder, NO_TYPE, settings);
    if (!problem.empty()) throw Failure(EXIT_BAD_USAGE, problem);
    uint8_t type = settings.type != NO_TYPE ? settings.type : pc::diskette_type_index("1.2M");
    if (!type_name.empty()) {
        if (!pc::diskette_type(type_name))
            throw Failure(EXIT_BAD_USAGE, "type \"" + type_name + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)");
        type = pc::diskette_type_index(type_name);
    }
    const char* shown_type = pc::diskette_type(type).name;
    pc::fat12::Geometry g = pc::fat12::standard_geometry(type);

    // Read as a plain folder: a file marked damaged is copied whole, there being no bad sectors
    // in an image to put it on.
    pc::HostFolder source(folder, UNLIMITED, 512, settings.label);
    Needs needs;
    measure(source, folder, {}, g.cluster_bytes(), needs);
    // The volume label is an entry of the root directory too. A 1.2M diskette has 224 root
    // entries, so 224 files fit without a label but not with one.
    needs.root_entries += settings.label.empty() ? 0 : 1;
    if (needs.root_entries > g.root_entries)
        throw Failure(EXIT_BAD_USAGE, "the root of " + folder + " holds " + std::to_string(needs.root_entries) +
                                          " entries; a " + shown_type + " diskette's root directory takes " +
                                          std::to_string(g.root_entries));
    if (needs.clusters > g.clusters())
        throw Failure(EXIT_BAD_USAGE, "the files of " + folder + " do not fit a " + shown_type + " diskette: they take " +
                                          std::to_string(needs.clusters) + " clusters of " +
                                          std::to_string(g.cluster_bytes()) + " bytes, it has " +
                                          std::to_string(g.clusters()));
    if (needs.hidden_names)
        std::fprintf(stderr, "orvanpc: note: %zu host names in %s are no DOS names and stay out of the image\n",
                     needs.hidden_names, folder.c_str());
    if (!settings.damaged.empty())
        std::fprintf(stderr, "orvanpc: note: the files marked damaged in %s are whole in the image\n", folder.c_str());

    Unfinished made{temporary_beside(image)};
    int fd = mkstemp(made.path.data());
    if (fd < 0) {
        // The error text is taken first, since later calls may change errno. The path is cleared
        // because no file was made under it.
        std::string why = std::strerror(errno);
        made.path.clear();
        throw Failure(EXIT_CANNOT_RUN, "cannot write beside " + image + ": " + why);
    }
    uint16_t time, date;
    pc::dos_time_of(int64_t(std::time(nullptr)), time, date);
    // The image must be a formatted diskette before FatImage can open it and add files. It is
    // built in memory and written in one call, and a short write counts as a failure.
    std::vector<uint8_t> disk = pc::fat12::formatted(type, settings.label, time, date);
    bool written = ::write(fd, disk.data(), disk.size()) == ssize_t(disk.size()) &&
                   fchmod(fd, usual_mode(0666)) == 0;  // mkstemp makes it for us alone
    ::close(fd);
    if (!written) throw Failure(EXIT_CANNOT_RUN, "cannot write " + made.path + ": " + std::strerror(errno));
    {
        // The inner block ends the drive's use of the image before its mode is changed and it is
        // renamed. The tab is set after the copy, as a read-only image would refuse the writes.
        pc::FatImage target(made.path);
        TreeCopy copy{source, target, folder, [&](const pc::DosPath& p, const pc::DirEntry& e) {
                          pc::Status s = target.set_attributes(p, e.attr & FILE_ATTRIBUTES);
                          return s.ok() ? target.set_entry_time(p, e.time, e.date) : s;
                      }};
        copy.copy({});
    }
    // The write-protect tab of the folder is the image's host write permission.
    if (settings.write_protected && chmod(made.path.c_str(), 0444) != 0)
        throw Failure(EXIT_CANNOT_RUN, "cannot protect " + made.path + ": " + std::strerror(errno));
    // The rename keeps the mode set above, and a read-only file can still be renamed, because that
    // needs write permission only on the folder.
    finish(made, image);
}

// The reverse of folder_to_image: the tree is copied into a temporary folder, and label, type and
// write protection, which a host folder cannot hold, go into its settings file.
void image_to_folder(const std::string& image, const std::string& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(image, ec)) throw Failure(EXIT_BAD_USAGE, "image " + image + " does not exist");
    std::string problem = pc::fat_image_problem(image);
    if (!problem.empty()) throw Failure(EXIT_BAD_USAGE, "image " + image + " " + problem);
    refuse_existing(folder);
    pc::FatImage source(image);
    std::string label;
    pc::SpaceInfo space;
    // Both calls are made before the loop starts; it then reports the first that failed.
    for (pc::Status s : {source.label(label), source.space(space)})
        if (!s.ok()) throw Failure(EXIT_CANNOT_RUN, "image " + image + ": " + describe(s));
    // Checked before anything is written, since the label goes into the settings file. The cast
    // matters where char is signed: 0x80 would be -128 and pass as less than 0x7E.
    for (char c : label)
        if (!pc::label_character(c) || static_cast<unsigned char>(c) > 0x7E)
            throw Failure(EXIT_BAD_USAGE, "image " + image + ": its label \"" + label +
                                              "\" holds a character a diskette folder's label cannot have");
    // The type whose capacity the image has; another geometry takes the type of its drive.
    uint64_t capacity = uint64_t(space.total_clusters) * space.sectors_per_cluster * space.bytes_per_sector;
    std::string type;
    for (uint8_t t = 0; t < 4; ++t)
        if (pc::diskette_type(t).bytes == capacity) type = pc::diskette_type(t).name;
    if (type.empty())
        std::fprintf(stderr, "orvanpc: note: %s holds %llu bytes, as no diskette type does; the folder gets the type "
                             "of the drive it is put in\n",
                     image.c_str(), static_cast<unsigned long long>(capacity));

    Unfinished made{temporary_beside(folder)};
    if (!mkdtemp(made.path.data())) {
        std::string why = std::strerror(errno);
        made.path.clear();
        throw Failure(EXIT_CANNOT_RUN, "cannot write beside " + folder + ": " + why);
    }
    chmod(made.path.c_str(), usual_mode(0777));  // mkdtemp makes it for us alone
    {
        pc::HostFolder target(made.path, UNLIMITED, 512, "");
        TreeCopy copy{source, target, image, [&](const pc::DosPath& p, const pc::DirEntry& e) {
                          pc::Status s = target.set_attributes(p, e.attr & FILE_ATTRIBUTES);
                          if (!s.ok()) return s;
                          // The access time is left as it is and only the modification time is
                          // set, on the host's own path. A failure is turned into a DOS error so
                          // that TreeCopy's check reports it with the directory's path.
                          timespec times[2] = {{0, UTIME_OMIT}, {time_t(pc::host_time_of(e.time, e.date)), 0}};
                          if (utimensat(AT_FDCWD, host_path(made.path, p).c_str(), times, 0) != 0)
                              return pc::Status::refused(pc::doserr::ACCESS_DENIED);
                          return pc::Status{};
                      }};
        copy.copy({});
    }
    std::string toml;
    if (!label.empty()) toml += "label = \"" + label + "\"\n";
    if (!type.empty()) toml += "type = \"" + type + "\"\n";
    // Mirrors the other direction, where a protected folder gives an image without write
    // permission.
    if (!host_writable(image)) toml += "write_protected = true\n";
    if (!toml.empty()) {
        // Written straight to the host and not through the drive, as it is no file of the
        // diskette. With nothing to say, no settings file is made.
        std::ofstream out(made.path + "/" + pc::DISKETTE_SETTINGS, std::ios::binary);
        out << toml;
        if (!out.flush()) throw Failure(EXIT_CANNOT_RUN, "cannot write " + made.path + "/" + pc::DISKETTE_SETTINGS);
    }
    finish(made, folder);
}

}  // namespace orvanpc
