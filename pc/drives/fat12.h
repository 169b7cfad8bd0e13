// The on-disk layout of a FAT12 diskette: the boot sector's parameter block (BPB), the 12-bit
// entries of the file allocation table, 32-byte directory entries, and a freshly formatted
// diskette of one of the PC's four types.
//
//   sector 0                  boot sector with the BPB
//   reserved sectors          the first FAT, then its copies (fats of them, fat_sectors each)
//   root directory            root_entries entries of 32 bytes
//   data area                 clusters 2, 3, ... of per_cluster sectors each
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::fat12 {

constexpr uint16_t FREE = 0x000;
constexpr uint16_t BAD = 0xFF7;
constexpr uint16_t LAST = 0xFFF;          // written at a chain's end; FF8h-FFFh all end one
constexpr uint32_t MAX_CLUSTERS = 4084;   // one more and the volume is FAT16

struct Geometry {
    uint32_t sector = 512;        // bytes per sector
    uint32_t per_cluster = 1;     // sectors per cluster
    uint32_t reserved = 1;        // sectors before the first FAT, the boot sector among them
    uint32_t fats = 2;
    uint32_t root_entries = 224;
    uint32_t total = 2880;        // sectors of the whole diskette
    uint32_t fat_sectors = 9;     // of one FAT
    uint8_t media = 0xF0;

    uint32_t cluster_bytes() const { return sector * per_cluster; }
    uint32_t fat_bytes() const { return fat_sectors * sector; }
    uint64_t fat_offset(uint32_t copy) const { return uint64_t(reserved + copy * fat_sectors) * sector; }
    uint64_t root_offset() const { return uint64_t(reserved + fats * fat_sectors) * sector; }
    uint32_t root_bytes() const { return root_entries * 32; }
    uint32_t data_sector() const { return reserved + fats * fat_sectors + (root_bytes() + sector - 1) / sector; }
    uint32_t clusters() const { return (total - data_sector()) / per_cluster; }
    bool data_cluster(uint32_t c) const { return c >= 2 && c < clusters() + 2; }
    uint64_t cluster_offset(uint32_t c) const {
        return (uint64_t(data_sector()) + uint64_t(c - 2) * per_cluster) * sector;
    }
    uint64_t bytes() const { return uint64_t(total) * sector; }
};

constexpr size_t BOOT_BYTES = 512;  // what read_boot looks at

// The geometry of a boot sector's BPB. Returns "" for a sound FAT12 volume, else what is wrong
// with it ("its boot sector gives 0 bytes per sector ...").
std::string read_boot(const uint8_t* boot, Geometry& out);
// The label in the extended BPB, "" when there is none or it is "NO NAME".
std::string boot_label(const uint8_t* boot);
// Puts label (at most 11 characters, "" for none) into the extended BPB, where it has one.
void set_boot_label(uint8_t* boot, const std::string& label);

// A FAT held in memory, its 12-bit entries packed two to three bytes. Writes widen [dirty_from,
// dirty_to), the bytes that must go back to the diskette.
struct Fat {
    std::vector<uint8_t> bytes;
    size_t dirty_from = SIZE_MAX, dirty_to = 0;

    uint16_t get(uint32_t n) const {
        size_t at = n + n / 2;
        if (at + 1 >= bytes.size()) return BAD;  // beyond the table: never a cluster to use
        uint16_t v = uint16_t(bytes[at] | bytes[at + 1] << 8);
        return n & 1 ? uint16_t(v >> 4) : uint16_t(v & 0xFFF);
    }
    void set(uint32_t n, uint16_t value);
    bool dirty() const { return dirty_from < dirty_to; }
};

// Directory entries.
constexpr size_t ENTRY = 32;
constexpr uint8_t NEVER_USED = 0x00;      // first name byte: this and every later entry are free
constexpr uint8_t DELETED = 0xE5;
constexpr uint8_t LONG_NAME = 0x0F;       // the attribute of a long-name slot, which DOS skips

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return le16(p) | uint32_t(le16(p + 2)) << 16; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)), put16(p + 2, uint16_t(v >> 16)); }

// The fields of an entry.
inline uint8_t entry_attr(const uint8_t* e) { return e[11]; }
inline uint16_t entry_time(const uint8_t* e) { return le16(e + 22); }
inline uint16_t entry_date(const uint8_t* e) { return le16(e + 24); }
inline uint16_t entry_cluster(const uint8_t* e) { return le16(e + 26); }
inline uint32_t entry_size(const uint8_t* e) { return le32(e + 28); }
inline bool long_name_slot(const uint8_t* e) { return (e[11] & LONG_NAME) == LONG_NAME; }

// The 11 name bytes as a DOS path names them ("NAME    EXT"; a first E5h is kept as 05h).
std::string stored_name(const std::string& fcb11);
// "NAME.EXT" of an entry's 11 name bytes; the label form ("ORVAN DISK1") with as_label.
std::string shown_name(const uint8_t* e, bool as_label = false);
// A fresh entry.
void make_entry(uint8_t* e, const std::string& stored11, uint8_t attr, uint16_t time, uint16_t date,
                uint16_t cluster, uint32_t size);
// The check byte with which long-name slots name the entry they belong to.
uint8_t name_checksum(const uint8_t* e);

// The BPB of the PC's diskette types, by their index (0 360K, 1 720K, 2 1.2M, 3 1.44M).
Geometry standard_geometry(uint8_t type);
// A whole formatted, empty diskette of that type: boot sector, empty FATs and root directory (with
// a volume-label entry stamped time and date when label is not ""), zeroed data area.
std::vector<uint8_t> formatted(uint8_t type, const std::string& label, uint16_t time, uint16_t date);

}  // namespace pc::fat12
