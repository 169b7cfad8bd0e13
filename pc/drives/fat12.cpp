// FAT12 layout: the BPB checked for sense, 12-bit FAT entries, directory entry fields, and the
// formats of the four diskette types.
#include "pc/drives/fat12.h"

#include <algorithm>
#include <cstring>

namespace pc::fat12 {

namespace {

// Offsets in the boot sector.
constexpr size_t BYTES_PER_SECTOR = 0x0B, SECTORS_PER_CLUSTER = 0x0D, RESERVED = 0x0E, FATS = 0x10,
                 ROOT_ENTRIES = 0x11, TOTAL16 = 0x13, MEDIA = 0x15, FAT_SECTORS = 0x16, PER_TRACK = 0x18,
                 HEADS = 0x1A, TOTAL32 = 0x20, DRIVE_NUMBER = 0x24, SIGNATURE = 0x26, SERIAL = 0x27,
                 LABEL = 0x2B, FS_TYPE = 0x36, BOOT_CODE = 0x3E;
// The value at SIGNATURE that tells boot_label and set_boot_label that the label field is there to
// read or write.
constexpr uint8_t EXTENDED_BPB = 0x29;

// v & (v - 1) clears the lowest set bit, so only a single-bit value leaves 0. Zero would leave 0
// too and is ruled out first.
bool power_of_two(uint32_t v) { return v && (v & (v - 1)) == 0; }

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// Track and head counts stand beside Geometry because only formatted() needs them; read_boot does
// not take them from a BPB.
struct StandardType {
    Geometry g;
    uint16_t per_track, heads;
};

// The BPBs DOS formats the four diskettes with.
const StandardType STANDARD[] = {
    {{512, 2, 1, 2, 112, 720, 2, 0xFD}, 9, 2},     // 360K
    {{512, 2, 1, 2, 112, 1440, 3, 0xF9}, 9, 2},    // 720K
    {{512, 1, 1, 2, 224, 2400, 7, 0xF9}, 15, 2},   // 1.2M
    {{512, 1, 1, 2, 224, 2880, 9, 0xF0}, 18, 2},   // 1.44M
};

}  // namespace

// The checks run in an order the arithmetic relies on: sector and per_cluster are known to be
// nonzero before data_sector() and clusters() divide by them. The geometry is filled in even when
// a complaint is returned, so callers must look at the string first.
std::string read_boot(const uint8_t* b, Geometry& g) {
    g = {};
    g.sector = le16(b + BYTES_PER_SECTOR);
    g.per_cluster = b[SECTORS_PER_CLUSTER];
    g.reserved = le16(b + RESERVED);
    g.fats = b[FATS];
    g.root_entries = le16(b + ROOT_ENTRIES);
    // A zero 16-bit count means that the 32-bit field holds the total.
    g.total = le16(b + TOTAL16) ? le16(b + TOTAL16) : le32(b + TOTAL32);
    g.media = b[MEDIA];
    g.fat_sectors = le16(b + FAT_SECTORS);
    auto says = [](const std::string& what) { return "its boot sector gives " + what; };
    if (!power_of_two(g.sector) || g.sector < 128 || g.sector > 4096)
        return says(std::to_string(g.sector) + " bytes per sector (a power of two from 128 to 4096 is wanted)");
    if (!power_of_two(g.per_cluster))
        return says(std::to_string(g.per_cluster) + " sectors per cluster (a power of two from 1 to 128 is wanted)");
    // Each factor can pass its own check and the product still be too large: 4096 * 128 is 512
    // KiB.
    if (g.cluster_bytes() > 65536) return says("clusters of more than 64 KiB");
    if (g.reserved == 0) return says("no reserved sector (the boot sector is one)");
    if (g.fats < 1 || g.fats > 4) return says(std::to_string(g.fats) + " FATs (1 to 4 are wanted)");
    if (g.root_entries == 0) return says("a root directory of no entries");
    if (g.fat_sectors == 0) return says("FATs of no sectors");
    if (g.media != 0xF0 && g.media < 0xF8)
        return says("media byte " + std::to_string(g.media) + " (F0h or F8h to FFh are wanted)");
    // Must precede clusters(), whose unsigned subtraction would wrap if the data area began beyond
    // the total.
    if (g.total <= g.data_sector())
        return says(std::to_string(g.total) + " sectors, no more than its FATs and root directory take");
    uint32_t clusters = g.clusters();
    if (clusters == 0) return says("no whole cluster of data");
    // The limit keeps the highest cluster number at 4085 (FF5h), below the BAD and end-of-chain
    // values.
    if (clusters > MAX_CLUSTERS)
        return "it has " + std::to_string(clusters) + " clusters, more than FAT12 has (at most " +
               std::to_string(MAX_CLUSTERS) + "): no diskette of the PC's";
    // Two entries take three bytes, and entries 0 and 1 belong to no cluster. For 1.44M: 9 * 512 *
    // 2 = 9216 against (2847 + 2) * 3 = 8547, so the FAT is large enough.
    if (uint64_t(g.fat_bytes()) * 2 < (uint64_t(clusters) + 2) * 3)
        return says("FATs of " + std::to_string(g.fat_sectors) + " sectors, too small for its " +
                    std::to_string(clusters) + " clusters");
    return "";
}

std::string boot_label(const uint8_t* b) {
    if (b[SIGNATURE] != EXTENDED_BPB) return "";
    std::string label = trimmed(std::string(reinterpret_cast<const char*>(b + LABEL), 11));
    return label == "NO NAME" ? "" : label;
}

void set_boot_label(uint8_t* b, const std::string& label) {
    if (b[SIGNATURE] != EXTENDED_BPB) return;
    // The padding guarantees 11 bytes to copy whatever the label's length; a longer label is cut.
    std::string field = (label.empty() ? std::string("NO NAME") : label) + std::string(11, ' ');
    std::memcpy(b + LABEL, field.data(), 11);
}

// Entry n starts at byte n * 3 / 2 and shares one byte with its neighbour. Entry 3 is the upper 12
// bits of the word at byte 4, whose low nibble belongs to entry 2 and is kept. An entry beyond the
// table is ignored.
void Fat::set(uint32_t n, uint16_t value) {
    size_t at = n + n / 2;
    if (at + 1 >= bytes.size()) return;
    uint16_t v = le16(&bytes[at]);
    v = n & 1 ? uint16_t((v & 0x000F) | (value << 4)) : uint16_t((v & 0xF000) | (value & 0xFFF));
    put16(&bytes[at], v);
    // One span covers all changes, so two distant writes also send the unchanged bytes between
    // them.
    dirty_from = std::min(dirty_from, at);
    dirty_to = std::max(dirty_to, at + 2);
}

// A name that really begins with E5h would otherwise read as a deleted entry; shown_name turns the
// 05h back.
std::string stored_name(const std::string& fcb11) {
    std::string s = fcb11;
    if (!s.empty() && uint8_t(s[0]) == DELETED) s[0] = char(0x05);
    return s;
}

std::string shown_name(const uint8_t* e, bool as_label) {
    std::string raw(reinterpret_cast<const char*>(e), 11);
    if (uint8_t(raw[0]) == 0x05) raw[0] = char(DELETED);
    if (as_label) return trimmed(raw);
    std::string name = trimmed(raw.substr(0, 8)), ext = trimmed(raw.substr(8, 3));
    return ext.empty() ? name : name + "." + ext;
}

void make_entry(uint8_t* e, const std::string& stored11, uint8_t attr, uint16_t time, uint16_t date,
                uint16_t cluster, uint32_t size) {
    std::memset(e, 0, ENTRY);
    std::memcpy(e, (stored11 + std::string(11, ' ')).data(), 11);
    e[11] = attr;
    put16(e + 22, time);
    put16(e + 24, date);
    put16(e + 26, cluster);
    put32(e + 28, size);
}

// Rotates the sum right by one bit, then adds the next byte, modulo 256. After "A" it is 41h; a
// following "B" gives A0h + 42h = E2h.
uint8_t name_checksum(const uint8_t* e) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

// An index past the table gets the last type, 1.44M, as in formatted().
Geometry standard_geometry(uint8_t type) { return STANDARD[std::min<size_t>(type, std::size(STANDARD) - 1)].g; }

std::vector<uint8_t> formatted(uint8_t type, const std::string& label, uint16_t time, uint16_t date) {
    const StandardType& t = STANDARD[std::min<size_t>(type, std::size(STANDARD) - 1)];
    const Geometry& g = t.g;
    std::vector<uint8_t> disk(g.bytes(), 0);
    uint8_t* b = disk.data();
    // The jump's displacement counts from offset 2: 2 + 3Ch = 3Eh, which is BOOT_CODE.
    const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::memcpy(b, jump, 3);
    std::memcpy(b + 3, "ORVANPC ", 8);
    put16(b + BYTES_PER_SECTOR, uint16_t(g.sector));
    b[SECTORS_PER_CLUSTER] = uint8_t(g.per_cluster);
    put16(b + RESERVED, uint16_t(g.reserved));
    b[FATS] = uint8_t(g.fats);
    put16(b + ROOT_ENTRIES, uint16_t(g.root_entries));
    put16(b + TOTAL16, uint16_t(g.total));
    b[MEDIA] = g.media;
    put16(b + FAT_SECTORS, uint16_t(g.fat_sectors));
    put16(b + PER_TRACK, t.per_track);
    put16(b + HEADS, t.heads);
    b[DRIVE_NUMBER] = 0x00;
    b[SIGNATURE] = EXTENDED_BPB;
    put32(b + SERIAL, uint32_t(date) << 16 | time);
    // Does nothing unless SIGNATURE is already set, so it has to follow that store.
    set_boot_label(b, label);
    std::memcpy(b + FS_TYPE, "FAT12   ", 8);
    // Booting it says so and waits for a key, then tries the next boot device (the message
    // follows the code, at 7C00h + 3Eh + 25).
    static const char message[] = "Not a system diskette: press a key\r\n";
    const uint8_t code[] = {0x0E, 0x1F, 0xBE, 0x57, 0x7C, 0xAC, 0x08, 0xC0, 0x74, 0x09, 0xB4, 0x0E, 0xBB,
                            0x07, 0x00, 0xCD, 0x10, 0xEB, 0xF2, 0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};
    // The message address is fixed within the code bytes, so changing the code's length means
    // changing that address too.
    std::memcpy(b + BOOT_CODE, code, sizeof code);
    std::memcpy(b + BOOT_CODE + sizeof code, message, sizeof message);
    b[510] = 0x55;
    b[511] = 0xAA;
    // These three bytes fill entries 0 and 1, for F0h media FF0h and FFFh. The remaining entries
    // are already zero, which is FREE.
    for (uint32_t copy = 0; copy < g.fats; ++copy) {
        uint8_t* fat = b + g.fat_offset(copy);
        fat[0] = g.media;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
    }
    if (!label.empty()) make_entry(b + g.root_offset(), label, 0x08, time, date, 0, 0);
    return disk;
}

}  // namespace pc::fat12
