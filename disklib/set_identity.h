// How a diskette of a release-3 set tells which set it belongs to: its volume label and the
// identity file QPPLUS.ID in its root. The set maker (orvanpc sets) writes both and the diskette
// identification reads them; the marker bytes and the file's layout are fixed here and nowhere
// else.
//
//   label       "OR3", the module code, "#", the diskette number:   OR3QX#1  OR3PB#2  OR3CV#12
//   QPPLUS.ID   bytes 1-19   the set's stamp "mm-dd-yyyy hh:mm:ss", the same on all its diskettes
//               byte 20      FFh on the last diskette of the set, a blank on the others
//               byte 21 on   the name of the file that continues on the next diskette, ended by
//                            a zero byte (the zero byte alone when no file continues)
//
// Both markers are characters a DOS volume label may hold, and "OR3" followed two characters on
// by "#" is no label a diskette gets by chance (FORMAT and LABEL take what the user types).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace orvan {

inline constexpr std::string_view SET_MARKER = "OR3";  // label characters 1 to 3
inline constexpr char SET_NUMBER_MARKER = '#';         // label character 6
inline constexpr size_t SET_LABEL_MIN = 7;             // markers, code and at least one digit

inline constexpr std::string_view SET_ID_FILE = "QPPLUS.ID";
inline constexpr size_t SET_ID_READ = 128;       // the bytes of the identity file that are read
inline constexpr size_t SET_STAMP_LENGTH = 19;   // bytes 1 to 19
inline constexpr size_t SET_LAST_AT = 20;        // byte 20 (counted from 1)
inline constexpr char SET_LAST_MARK = '\xFF';
inline constexpr char SET_NOT_LAST = ' ';
inline constexpr size_t SET_CONTINUED_AT = 21;   // byte 21 (counted from 1) on

// The volume label of diskette `number` (from 1) of the set of module `code`.
inline std::string set_label(std::string_view code, int number) {
    return std::string(SET_MARKER) + std::string(code) + SET_NUMBER_MARKER + std::to_string(number);
}

// The bytes of an identity file: the stamp (SET_STAMP_LENGTH characters), the last-diskette mark
// and the name of the file that continues on the next diskette ("" when none).
inline std::string set_identity(std::string_view stamp, bool last, std::string_view continued) {
    std::string id(stamp.substr(0, SET_STAMP_LENGTH));
    id.resize(SET_STAMP_LENGTH, ' ');
    id += last ? SET_LAST_MARK : SET_NOT_LAST;
    id += continued;
    id += '\0';
    return id;
}

}  // namespace orvan
