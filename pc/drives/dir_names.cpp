#include "pc/drives/dir_names.h"
#include "pc/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "pc/dos/paths.h"

namespace pc {

namespace {


bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

constexpr int64_t CLOCK_TICK_NS = 50'000'000;  // well above the host's coarsest tick

// Serials come from one count for every directory, so that names read again after they were
// dropped never take up a number of before.
uint64_t last_serial = 0;

}  // namespace

bool long_after(const timespec& t) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - int64_t(t.tv_sec)) * 1'000'000'000 + (now.tv_nsec - t.tv_nsec) >= CLOCK_TICK_NS;
}

bool visible_name(const std::string& name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) return false;
    return !name.empty() && name.back() != '.' && valid_83(name);
}

void DirNames::read(int at, const std::string& where, const struct stat& ds) {
    // A time that moved only by this drive's own changes keeps the last one by someone else; a
    // time that moved from it at all tells that the host clock has left its tick.
    timespec others = read_ && same_time(mtime_, ds.st_mtim) ? others_mtime_ : ds.st_mtim;
    read_ = true;
    mtime_ = ds.st_mtim;  // taken before reading: a change while reading shows next time
    others_mtime_ = others;
    sure_ = !same_time(mtime_, others) || long_after(others);
    names_.clear();
    shadowing_.clear();
    changed();
    int fd = openat(at, where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return;
    }
    while (dirent* e = readdir(d)) {
        std::string host = e->d_name;
        if (!visible_name(host)) continue;
        std::string name = upper(host);
        auto [it, fresh] = names_.emplace(name, HostName{host, e->d_type});
        if (fresh) continue;
        shadowing_.insert(name);
        if (it->second.name != name && (host == name || host < it->second.name)) it->second = {host, e->d_type};
    }
    closedir(d);
}

bool DirNames::stand_for(const struct stat& ds) const {
    return current(ds) && (sure_ || !long_after(others_mtime_));
}

bool DirNames::current(const struct stat& ds) const { return read_ && same_time(mtime_, ds.st_mtim); }

const HostName* DirNames::find(const std::string& dos_name) const {
    auto it = names_.find(dos_name);
    return it == names_.end() ? nullptr : &it->second;
}

bool DirNames::apply(std::initializer_list<NameChange> changes, const struct stat& ds) {
    for (const NameChange& change : changes)
        if (!change.host && shadowing_.count(change.name)) return false;
    for (const NameChange& change : changes) {
        if (change.host) names_[change.name] = *change.host;
        else names_.erase(change.name);
    }
    mtime_ = ds.st_mtim;
    changed();
    return true;
}

void DirNames::changed() { serial_ = ++last_serial; }

}  // namespace pc
