// Sizes as machine.toml writes them, and the four diskette types the PC's floppy drives know.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

#include "pc/config.h"
#include "pc/text.h"

namespace pc {

namespace {

// The capacity DOS reports for each type (its clusters times the cluster size), not the raw
// size of the medium: a 360K diskette has 354 clusters of 1024 bytes. Its root directory has a
// fixed number of entries.
constexpr DisketteType DISKETTE_TYPES[] = {
    {"360K", 362496, 1024, 112},
    {"720K", 730112, 1024, 112},
    {"1.2M", 1213952, 512, 224},
    {"1.44M", 1457664, 512, 224},
};
constexpr uint8_t DEFAULT_TYPE = 2;  // 1.2M, the drive `orvanpc new` gives a machine

}  // namespace

// Digits with an optional fraction, then an optional unit K, M or G (powers of 1024, "B" after
// it allowed). Whole bytes, rounded down.
std::optional<uint64_t> parse_size(const std::string& text) {
    std::string t = upper(text);
    size_t i = 0;
    uint64_t whole = 0;
    uint64_t fraction = 0, fraction_scale = 1;
    constexpr uint64_t LIMIT = uint64_t(1) << 50;  // far beyond any disk, and safe to scale
    bool digits = false;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
        whole = whole * 10 + uint64_t(t[i] - '0');
        if (whole > LIMIT) return std::nullopt;
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        bool fraction_digits = false;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
            if (fraction_scale < 1000000000) {
                fraction = fraction * 10 + uint64_t(t[i] - '0');
                fraction_scale *= 10;
            }
            fraction_digits = true;
        }
        if (!fraction_digits) return std::nullopt;
    }
    if (!digits) return std::nullopt;
    uint64_t unit = 1;
    if (i < t.size()) {
        switch (t[i]) {
        case 'K': unit = uint64_t(1) << 10; break;
        case 'M': unit = uint64_t(1) << 20; break;
        case 'G': unit = uint64_t(1) << 30; break;
        case 'B': unit = 1; break;
        default: return std::nullopt;
        }
        ++i;
        if (unit > 1 && i < t.size() && t[i] == 'B') ++i;
    }
    if (i != t.size()) return std::nullopt;
    if (whole > LIMIT / unit) return std::nullopt;
    return whole * unit + fraction * unit / fraction_scale;
}

const DisketteType* diskette_type(const std::string& name) {
    std::string u = upper(name);
    for (const DisketteType& t : DISKETTE_TYPES)
        if (u == t.name) return &t;
    return nullptr;
}

// An index the kernel never holds (its slots are written from checked configurations) falls
// back to the default drive type.
const DisketteType& diskette_type(uint8_t index) {
    return DISKETTE_TYPES[index < std::size(DISKETTE_TYPES) ? index : DEFAULT_TYPE];
}

uint8_t diskette_type_index(const std::string& name) {
    const DisketteType* t = diskette_type(name);
    return t ? uint8_t(t - DISKETTE_TYPES) : DEFAULT_TYPE;
}

}  // namespace pc
