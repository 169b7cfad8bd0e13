// One small interface for every kind of drive: a host folder (hard disk, network volume), a
// diskette folder, a FAT image. DOS's services speak only to this.
//
// Paths given to a drive are already canonical: a list of valid 8.3 names in upper case from the
// drive's root ({"KIT", "START.EXE"}); DOS's path parsing is done before a drive sees them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pc {

using DosPath = std::vector<std::string>;

// DOS error codes as int 21h returns them in AX.
namespace doserr {
constexpr uint8_t NONE = 0;
constexpr uint8_t INVALID_FUNCTION = 1;
constexpr uint8_t FILE_NOT_FOUND = 2;
constexpr uint8_t PATH_NOT_FOUND = 3;
constexpr uint8_t TOO_MANY_FILES = 4;
constexpr uint8_t ACCESS_DENIED = 5;
constexpr uint8_t INVALID_HANDLE = 6;
constexpr uint8_t INSUFFICIENT_MEMORY = 8;
constexpr uint8_t INVALID_ENVIRONMENT = 10;
constexpr uint8_t INVALID_FORMAT = 11;
constexpr uint8_t INVALID_ACCESS = 12;
constexpr uint8_t INVALID_DRIVE = 15;
constexpr uint8_t CURRENT_DIRECTORY = 16;
constexpr uint8_t NOT_SAME_DEVICE = 17;
constexpr uint8_t NO_MORE_FILES = 18;
constexpr uint8_t WRITE_PROTECT = 19;
constexpr uint8_t NOT_READY = 21;
constexpr uint8_t READ_FAULT = 30;
constexpr uint8_t GENERAL_FAILURE = 31;
constexpr uint8_t SHARING_VIOLATION = 32;
constexpr uint8_t FILE_EXISTS = 80;
constexpr uint8_t FAIL_ON_INT24 = 83;
}  // namespace doserr

// Critical (device) error codes as int 24h gets them in the low byte of DI.
namespace deverr {
constexpr int NONE = -1;
constexpr int WRITE_PROTECT = 0;
constexpr int NOT_READY = 2;
constexpr int DATA_ERROR = 4;
constexpr int UNKNOWN_MEDIA = 7;
constexpr int SECTOR_NOT_FOUND = 8;
constexpr int WRITE_FAULT = 10;
constexpr int READ_FAULT = 11;
constexpr int GENERAL_FAILURE = 12;
}  // namespace deverr

// What a drive operation gave: success, a DOS refusal, or a device error for int 24h.
struct Status {
    uint8_t error = doserr::NONE;  // DOS error code when refused
    int device = deverr::NONE;     // device error code when the device failed
    bool writing = false;          // the device error happened while writing
    bool ok() const { return error == doserr::NONE && device == deverr::NONE; }
    static Status refused(uint8_t e) { return {e, deverr::NONE, false}; }
    static Status device_error(int code, bool writing) {
        uint8_t e = code == deverr::WRITE_PROTECT ? doserr::WRITE_PROTECT
                  : code == deverr::NOT_READY     ? doserr::NOT_READY
                  : code == deverr::READ_FAULT    ? doserr::READ_FAULT
                                                  : doserr::GENERAL_FAILURE;
        return {e, code, writing};
    }
};

namespace attr {
constexpr uint8_t READ_ONLY = 0x01;
constexpr uint8_t HIDDEN = 0x02;
constexpr uint8_t SYSTEM = 0x04;
constexpr uint8_t VOLUME = 0x08;
constexpr uint8_t DIRECTORY = 0x10;
constexpr uint8_t ARCHIVE = 0x20;
}  // namespace attr

struct DirEntry {
    std::string name;   // "NAME.EXT" as DOS shows it, upper case
    uint8_t attr = 0;
    uint16_t time = 0;  // DOS packed time and date
    uint16_t date = 0;
    uint32_t size = 0;
};

struct SpaceInfo {
    uint16_t sectors_per_cluster = 0;
    uint16_t bytes_per_sector = 512;
    uint16_t free_clusters = 0;
    uint16_t total_clusters = 0;
};

class File {
public:
    virtual ~File() = default;
    // Transfers at an explicit position; DOS's file pointer is kept by the caller.
    virtual Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) = 0;
    // A write past what the drive has room for stores what fits (done < n, no error), as DOS does
    // on a full disk.
    virtual Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) = 0;
    virtual Status truncate(uint32_t size) = 0;
    virtual uint32_t size() = 0;
    virtual Status get_time(uint16_t& time, uint16_t& date) = 0;
    virtual Status set_time(uint16_t time, uint16_t date) = 0;
    // The host descriptor a child process may inherit, or -1.
    virtual int host_fd() const { return -1; }
};

enum class OpenFor : uint8_t { read = 0, write = 1, read_write = 2 };

// Where a walk through a directory's entries is: at the entry it gave last, by its name ("" before
// the first) and by the drive's own note of its place, which a search record keeps for it.
struct EntryPlace {
    std::string name;
    uint32_t token = 0;
};

class Drive {
public:
    virtual ~Drive() = default;

    // Every entry of a directory, in the drive's own order (the order a find walks), without "."
    // and ".."; the volume label only through label().
    virtual Status list(const DosPath& dir, std::vector<DirEntry>& out) = 0;
    // The next entry of a directory after `place`, in list's order, whose name `wanted` takes;
    // `place` moves on to it. NO_MORE_FILES when there is none. A walk goes on after the entry it
    // gave last even when that entry or others were removed or added meanwhile: nothing still
    // there after it is skipped. By default the directory is listed anew and the place found by
    // its name, or, that entry being gone, by its index there; a drive that keeps its listing
    // answers from it.
    virtual Status next_entry(const DosPath& dir, EntryPlace& place,
                              const std::function<bool(const std::string&)>& wanted, DirEntry& out) {
        std::vector<DirEntry> all;
        Status s = list(dir, all);
        if (!s.ok()) return s;
        size_t from = 0;
        if (!place.name.empty()) {
            auto same = [&](const DirEntry& e) { return e.name == place.name; };
            auto it = place.token < all.size() && same(all[place.token]) ? all.begin() + place.token
                                                                         : std::find_if(all.begin(), all.end(), same);
            // Gone: what came after it has moved up to its index.
            from = it != all.end() ? size_t(it - all.begin()) + 1 : place.token;
        }
        for (size_t i = from; i < all.size(); ++i) {
            if (!wanted(all[i].name)) continue;
            place = {all[i].name, uint32_t(i)};
            out = std::move(all[i]);
            return {};
        }
        return Status::refused(doserr::NO_MORE_FILES);
    }
    virtual Status stat(const DosPath& path, DirEntry& out) = 0;
    virtual Status open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) = 0;
    // Creates or truncates to zero.
    virtual Status create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) = 0;
    // A file only: a directory or a read-only file is ACCESS_DENIED, as DOS's delete says.
    virtual Status remove(const DosPath& path) = 0;
    // Within the drive, never over an existing entry (ACCESS_DENIED); a directory is renamed in
    // its own parent only (ACCESS_DENIED otherwise).
    virtual Status rename(const DosPath& from, const DosPath& to) = 0;
    virtual Status make_dir(const DosPath& path) = 0;
    virtual Status remove_dir(const DosPath& path) = 0;
    virtual Status set_attributes(const DosPath& path, uint8_t attributes) = 0;
    virtual Status space(SpaceInfo& out) = 0;
    // "" when the volume has no label.
    virtual Status label(std::string& out) = 0;
    // A file a child inherited by its host descriptor.
    virtual std::unique_ptr<File> adopt(int host_fd) { (void)host_fd; return nullptr; }
};

}  // namespace pc
