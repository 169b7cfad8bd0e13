// The image file of a FAT12 image drive and one operation's view of it: opened once, what was read
// of it kept while it stays as it was, read and written with the device errors it gives.
#include "pc/drives/image_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/drives/image_dirs.h"
#include "pc/kill_point.h"

namespace pc::image {

using namespace fat12;

Status host_failure(int err, bool writing) {
    if (writing && (err == EROFS || err == EACCES || err == EPERM)) return protected_diskette();
    return Status::device_error(writing ? deverr::WRITE_FAULT : deverr::DATA_ERROR, writing);
}

// Only a refusal by permissions falls back to read-only; after other failures fd stays -1 and
// load() answers not_ready().
ImageVolume::ImageVolume(const std::string& image) : path(image) {
    fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        write_protected = true;
    }
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) write_protected = true;
}

ImageVolume::~ImageVolume() {
    if (fd >= 0) ::close(fd);
}

bool ImageVolume::still(const struct stat& st) const {
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    const struct stat& k = kept.st;
    return kept.serial && k.st_dev == st.st_dev && k.st_ino == st.st_ino && k.st_size == st.st_size &&
           same(k.st_mtim, st.st_mtim) && same(k.st_ctim, st.st_ctim);
}

// The later of the two times counts: a change 30 ms ago gives 30,000,000 ns, below CLOCK_TICK_NS,
// so nothing is kept. A time ahead of the clock gives a negative age and is not quiet either.
bool ImageVolume::quiet(const struct stat& st) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) >= CLOCK_TICK_NS;
}

// The kept FAT, lent to this operation, goes back unless the operation changed it.
Disk::~Disk() {
    if (!borrowed) return;
    // Goes back only if the kept load is still the one it was lent from. A changed FAT that never
    // reached the image drops the kept load instead; a newer load is left alone.
    if (serial && serial == v.kept.serial && !fat.dirty()) v.kept.fat.swap(fat.bytes);
    else if (serial == v.kept.serial) v.forget();
}

Status Disk::load() {
    if (v.fd < 0) return not_ready();
    struct stat st;
    if (fstat(v.fd, &st) != 0) return host_failure(errno, false);
    ImageVolume::Kept& k = v.kept;
    if (v.still(st) && !k.fat.empty()) {  // (empty: lent to another operation)
        std::memcpy(boot, k.boot, BOOT_BYTES);
        g = k.g;
        // The swap saves a copy and leaves k.fat empty, so a second Disk made meanwhile reads the
        // image itself.
        fat.bytes.swap(k.fat);
        borrowed = true;
        readable = k.readable;
        serial = k.serial;
        return {};
    }
    v.forget();
    // Set before the first read(), which checks against it; cut to whole sectors once the geometry
    // is known. With 512-byte sectors, 1300 bytes become 1024.
    readable = uint64_t(st.st_size);
    if (readable < BOOT_BYTES) return beyond_the_end(false);
    if (Status s = read(0, boot, BOOT_BYTES); !s.ok()) return s;
    if (!read_boot(boot, g).empty()) return unknown_media();
    readable = readable / g.sector * g.sector;
    fat.bytes.assign(g.fat_bytes(), 0);
    if (Status s = read(g.fat_offset(0), fat.bytes.data(), fat.bytes.size()); !s.ok()) return s;
    if (ImageVolume::quiet(st)) {
        // Serials start at 1 and are not reused, so a serial remembered from an earlier load
        // matches no later one. Without a quiet image serial stays 0, and read_dir() neither looks
        // up nor stores directories.
        k.serial = serial = ++v.loads;
        k.st = st;
        std::memcpy(k.boot, boot, BOOT_BYTES);
        k.g = g;
        k.fat = fat.bytes;
        k.readable = readable;
    }
    return {};
}

Status Disk::read(uint64_t at, void* to, uint64_t n) {
    if (at + n > readable) return beyond_the_end(false);
    for (uint64_t done = 0; done < n;) {
        ssize_t got = pread(v.fd, static_cast<uint8_t*>(to) + done, n - done, off_t(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return host_failure(errno, false);
        if (got == 0) return beyond_the_end(false);  // the image shrank under us
        done += uint64_t(got);
    }
    return {};
}

Status Disk::write(uint64_t at, const void* from, uint64_t n) {
    if (v.write_protected) return protected_diskette();
    kill_point("image-write");
    // Dropped before the first byte goes out, so even a write that fails halfway leaves nothing
    // stale. With serial 0 the rest of this operation reads directories from the image again.
    v.forget();
    serial = 0;
    if (at + n > readable) return beyond_the_end(true);
    for (uint64_t done = 0; done < n;) {
        ssize_t put = pwrite(v.fd, static_cast<const uint8_t*>(from) + done, n - done, off_t(at + done));
        if (put < 0 && errno == EINTR) continue;
        // A pwrite that takes nothing counts as EIO, or the loop would never end.
        if (put <= 0) return host_failure(put < 0 ? errno : EIO, true);
        done += uint64_t(put);
    }
    return {};
}

// Every FAT the diskette has gets the entries changed since the last write.
Status Disk::write_fat() {
    if (!fat.dirty()) return {};
    for (uint32_t copy = 0; copy < g.fats; ++copy) {
        Status s = write(g.fat_offset(copy) + fat.dirty_from, &fat.bytes[fat.dirty_from], fat.dirty_to - fat.dirty_from);
        if (!s.ok()) return s;
    }
    // Cleared only once each copy is written: after a failure the range stays dirty and a later
    // write_fat() writes it again.
    fat.dirty_from = SIZE_MAX, fat.dirty_to = 0;
    return {};
}

}  // namespace pc::image
