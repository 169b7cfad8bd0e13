/*
 * Checks and normalises the paths an operator gives, then either puts a diskette into a running
 * kernel's drive slot at once or keeps the change in state/next-boot, from which a later boot
 * overlays it on the configuration. What passes between processes here lies in the state folder:
 * next-boot itself, and the time stamp of memory, touched to wake a front-end that watches it. The
 * remaining functions only read diskettes, to label them, to say why one is refused or unreadable,
 * and to gather the list to choose from.
 */
#include "orvanpc/diskettes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "orvanpc/machine_folder.h"
#include "pc/drives/diskette_folder.h"
#include "pc/drives/fat_image.h"
#include "pc/machine.h"
#include "pc/screen_text.h"
#include "pc/text.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

bool known(const std::vector<KnownDiskette>& list, const std::string& host) {
    return std::any_of(list.begin(), list.end(), [&](const KnownDiskette& d) { return d.host == host; });
}

}  // namespace

// Any letter passes, so "b:" gives 1 and "Z:" gives 25; whether the machine has a floppy drive
// there is left to change_diskette. The cast is needed because isalpha is undefined for a negative
// char.
int drive_index(const std::string& text) {
    if (text.size() != 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        throw Failure(EXIT_BAD_USAGE, "\"" + text + "\" is no drive (say A:)");
    return pc::upper(text[0]) - 'A';
}

std::string diskette_host_path(const std::string& base, const std::string& path) {
    // An absolute path replaces base here, and ".." is resolved on the text alone: base "/m" with
    // "../kits/a/" gives "/kits/a/", which loses its last slash below. The size test there keeps a
    // bare "/" whole.
    std::string p = (fs::path(base) / path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string why = pc::diskette_problem(p);
    if (!why.empty()) throw Failure(EXIT_BAD_USAGE, "diskette " + path + " " + why + " (looked at " + p + ")");
    if (p.size() >= size_t(pc::HOST_PATH_MAX))
        throw Failure(EXIT_BAD_USAGE, "diskette " + path + ": its host path is longer than " +
                                          std::to_string(pc::HOST_PATH_MAX - 1) + " characters");
    return p;
}

void change_diskette(pc::Kernel& kernel, int drive, const std::string& host_path) {
    // The range is tested first, as drive indexes kernel.drives in the same condition.
    if (drive < 0 || drive >= pc::DRIVE_COUNT || kernel.drives[drive].kind != pc::DriveKind::floppy)
        throw Failure(EXIT_BAD_USAGE, std::string(1, char('A' + drive)) + ": is no floppy drive of this machine");
    pc::set_diskette(kernel.drives[drive], host_path);
}

namespace {

// state/next-boot: for each drive changed while the machine was off, its letter, a zero byte,
// the diskette's host path ("" for none) and a zero byte.
std::string kept_changes_file(const std::string& state_dir) { return state_dir + "/next-boot"; }

std::vector<std::pair<int, std::string>> kept_changes(const std::string& state_dir) {
    std::ifstream in(kept_changes_file(state_dir), std::ios::binary);
    std::vector<std::pair<int, std::string>> changes;
    std::string letter, path;
    // A missing file gives no changes. The bytes "A", 0, "/k/a.img", 0, "B", 0, 0 give {0,
    // "/k/a.img"} and {1, ""}: an empty path still counts as read because its zero byte was there.
    // A pair with an unknown letter is dropped whole, so the pairs after it stay in step.
    while (std::getline(in, letter, '\0') && std::getline(in, path, '\0'))
        if (letter.size() == 1 && letter[0] >= 'A' && letter[0] < 'A' + pc::DRIVE_COUNT) changes.emplace_back(letter[0] - 'A', path);
    return changes;
}

}  // namespace

void keep_for_next_run(const std::string& state_dir, int drive, const std::string& host_path) {
    std::vector<std::pair<int, std::string>> changes = kept_changes(state_dir);
    // Dropping the drive's earlier change before adding the new one leaves one entry a drive,
    // while changes to other drives are carried over.
    std::erase_if(changes, [&](const auto& c) { return c.first == drive; });
    changes.emplace_back(drive, host_path);
    std::string bytes;
    // The zero is added as a char; as a string literal it would add nothing and the fields would
    // run together.
    for (const auto& [d, path] : changes) bytes += std::string(1, char('A' + d)) + '\0' + path + '\0';
    // Written whole under another name and then renamed, so that a boot never reads half of it.
    std::string file = kept_changes_file(state_dir), temp = file + ".new";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the last bytes and sets the stream's fail state if that goes wrong, so the
    // tests of out below cover the whole write and a short file is not renamed into place.
    out.close();
    std::error_code ec;
    if (out) fs::rename(temp, file, ec);
    if (!out || ec) {
        fs::remove(temp, ec);
        throw Failure(EXIT_CANNOT_RUN, "cannot write " + file);
    }
}

void take_kept_changes(const std::string& state_dir, pc::MachineConfig& config) {
    // Only the disk of a floppy drive in the configuration is replaced, its stack staying as it
    // was; an empty path leaves the drive empty. A change for a drive that is not among the
    // floppies has no effect, and is removed with the rest.
    for (const auto& [drive, path] : kept_changes(state_dir))
        for (pc::FloppyConfig& f : config.floppies)
            if (f.letter - 'A' == drive) f.disk = path;
    std::error_code ec;
    fs::remove(kept_changes_file(state_dir), ec);
}

void announce_change(const std::string& state_dir) {
    // Nobody may be watching; a machine that never ran has no state file to touch.
    utimensat(AT_FDCWD, (state_dir + "/memory").c_str(), nullptr, 0);
}

std::string diskette_in(const pc::Kernel& kernel, int drive) {
    const pc::DriveSlot& slot = kernel.drives[drive];
    // The length is bounded by the field, so a path that fills it without a zero byte is not read
    // past its end.
    return std::string(slot.host, strnlen(slot.host, sizeof slot.host));
}

std::string diskette_label(const std::string& host_path) {
    std::error_code ec;
    std::string label;
    if (fs::is_directory(host_path, ec)) {
        pc::DisketteSettings settings;
        if (pc::read_diskette_settings(host_path, 2, settings).empty()) label = settings.label;
    } else if (!pc::FatImage(host_path).label(label).ok()) {
        label.clear();
    }
    // The label is in the PC's code page, where a byte above 127 is a character of its own; the
    // cast keeps such a byte from becoming a negative code. One byte may become several in UTF-8.
    std::string shown;
    for (char c : label) shown += pc::cp437_glyph(uint8_t(c));
    return shown;
}

std::string refused_diskette(const std::string& host_path, const std::string& state_dir) {
    std::error_code ec;
    if (!fs::is_directory(host_path, ec)) return "";
    if (std::string why = pc::state_overlap(host_path, state_dir); !why.empty()) return "the folder " + why;
    std::string why = pc::diskette_folder_problem(host_path);
    // The machine folder is taken to be the parent of state_dir: with "/m/state", a reason that
    // begins "/m/kit" is shortened to begin "kit". A reason that begins otherwise, or is empty, is
    // left alone.
    std::string machine = fs::path(state_dir).parent_path().string() + "/";
    if (why.compare(0, machine.size(), machine) == 0) why.erase(0, machine.size());
    return why;
}

std::string unreadable_reason(const std::string& host_path) {
    std::error_code ec;
    if (fs::is_directory(host_path, ec)) {
        std::string why = pc::diskette_folder_problem(host_path);
        return why.empty() ? "" : why + ": DOS finds a general failure on it";
    }
    std::string why = pc::fat_image_problem(host_path);
    return why.empty() ? "" : host_path + " " + why + ": DOS finds unknown media in it";
}

std::string shown_path(const pc::MachineConfig& config, const std::string& host_path) {
    // The closing slash keeps a neighbour out: with the folder "/m", "/m2/a.img" stays whole while
    // "/m/a.img" becomes "a.img".
    std::string root = config.folder + "/";
    if (host_path.compare(0, root.size(), root) == 0) return host_path.substr(root.size());
    return host_path;
}

std::vector<KnownDiskette> machine_diskettes(const pc::MachineConfig& config, const pc::Kernel& kernel) {
    std::vector<KnownDiskette> list;
    // The first origin found for a path is the one kept, so the order of the calls below matters:
    // a diskette of A:'s stack that is also in the drive now is listed as "stack A: 1/3", not as
    // "inserted".
    auto add = [&](const std::string& host, const std::string& origin) {
        if (!host.empty() && !known(list, host)) list.push_back({host, diskette_label(host), origin});
    };
    for (const pc::FloppyConfig& f : config.floppies)
        for (size_t i = 0; i < f.stack.size(); ++i)
            add(f.stack[i], std::string("stack ") + f.letter + ": " + std::to_string(i + 1) + "/" + std::to_string(f.stack.size()));
    for (const pc::FloppyConfig& f : config.floppies) add(f.disk, std::string("start ") + f.letter + ":");
    for (const pc::FloppyConfig& f : config.floppies) add(diskette_in(kernel, f.letter - 'A'), "inserted");

    // The machine folder's diskettes/: diskettes, and folders of them (a folder with a
    // .diskette.toml is a diskette; one without is a diskette too unless it holds diskettes).
    std::vector<std::string> found;
    std::error_code ec;
    std::string shelf = config.folder + "/diskettes";
    // Without a diskettes/ folder the iterator sets ec and equals the end, so the loop does not
    // run.
    for (const auto& e : fs::directory_iterator(shelf, ec)) {
        std::string p = e.path().string();
        if (e.path().filename().string()[0] == '.' || !pc::diskette_problem(p).empty()) continue;
        bool has_settings = fs::exists(p + "/" + pc::DISKETTE_SETTINGS, ec);
        std::vector<std::string> inner;
        // A folder with settings is not looked into, as images inside it are files on that
        // diskette. In one without, images and folders with settings count, but a plain subfolder
        // does not.
        if (e.is_directory(ec) && !has_settings)
            for (const auto& i : fs::directory_iterator(p, ec)) {
                std::string q = i.path().string();
                bool image = !i.is_directory(ec) && pc::diskette_problem(q).empty();
                if (i.path().filename().string()[0] != '.' && (image || fs::exists(q + "/" + pc::DISKETTE_SETTINGS, ec)))
                    inner.push_back(q);
            }
        // A folder that holds diskettes is replaced by them: one with a.img and b.img adds two
        // entries and none for itself.
        if (inner.empty()) found.push_back(p);
        else found.insert(found.end(), inner.begin(), inner.end());
    }
    // A folder is read in no set order, so these are sorted; the stack, start and inserted
    // diskettes stay ahead of them.
    std::sort(found.begin(), found.end(), pc::in_diskette_order);
    for (const std::string& p : found) add(p, "diskettes/");
    return list;
}

}  // namespace orvanpc
