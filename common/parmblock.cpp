/*
 * Reads and writes fields of the parameter block and turns the shared variables into a hand-over
 * record and back. One table ties record names to struct members and drives both directions, so a
 * variable is added in a single place. Encoding writes the block, the known variables, then the
 * unknown ones, and closes with a count and a checksum. Decoding fills a separate set of variables
 * and replaces the caller's only after the last check has passed.
 */
#include "common/parmblock.h"

#include "common/basic.h"

namespace orvan {

SharedVars shared;

// A position outside the block reads as 0 instead of failing, so a short or empty block gives zero
// fields.
int block_byte(const std::string& block, int position) {
    if (position < 1 || size_t(position) > block.size()) return 0;
    return static_cast<unsigned char>(block[size_t(position - 1)]);
}

void set_block_byte(std::string& block, int position, int value) {
    // Only the low 8 bits are kept: 300 is stored as 44.
    MID_SET(block, position, std::string(1, char(value & 0xFF)));
}

int16_t block_word(const std::string& block, int position) {
    // Low byte first: bytes 34h, 12h give 1234h. The cast makes words from 8000h up negative, so
    // FFFFh reads as -1.
    return int16_t(block_byte(block, position) | block_byte(block, position + 1) << 8);
}

void set_block_word(std::string& block, int position, int16_t value) {
    uint16_t v = uint16_t(value);
    MID_SET(block, position, std::string{char(v & 0xFF), char(v >> 8)});
}

std::string block_text(const std::string& block, int position, int length) { return MID(block, position, length); }

void set_block_text(std::string& block, int position, const std::string& text) { MID_SET(block, position, text); }

// Each row fills one of the two member pointers, and that choice fixes the kind, 'S' or 'I', in
// the record. Changing a name or kind here makes existing records read differently: an unknown
// name goes to OTHERS, a changed kind rejects the record.
const std::vector<SharedVarRef>& shared_variable_table() {
    using S = SharedVars;
    static const std::vector<SharedVarRef> table = {
        {"SEL$", &S::SEL, nullptr},
        {"PROG.TITLE$", &S::PROG_TITLE, nullptr},
        {"PROG.NAME$", &S::PROG_NAME, nullptr},
        {"NXT$", &S::NXT, nullptr},
        {"RET.PROG$", &S::RET_PROG, nullptr},
        {"PRINTER.MSG$", &S::PRINTER_MSG, nullptr},
        {"NOT.READY.MSG$", &S::NOT_READY_MSG, nullptr},
        {"PROTECTED.MSG$", &S::PROTECTED_MSG, nullptr},
        {"DISK.FULL.MSG$", &S::DISK_FULL_MSG, nullptr},
        {"DIR.FULL.MSG$", &S::DIR_FULL_MSG, nullptr},
        {"IO.ERROR.MSG$", &S::IO_ERROR_MSG, nullptr},
        {"MEDIA.MSG$", &S::MEDIA_MSG, nullptr},
        {"MISSING.MSG$", &S::MISSING_MSG, nullptr},
        {"DUPLICATE.MSG$", &S::DUPLICATE_MSG, nullptr},
        {"INDEX.MSG$", &S::INDEX_MSG, nullptr},
        {"DATADRV$", &S::DATADRV, nullptr},
        {"PBINST", nullptr, &S::PBINST},
        {"MBINST", nullptr, &S::MBINST},
        {"INST3", nullptr, &S::INST3},
        {"INST4", nullptr, &S::INST4},
        {"INST5", nullptr, &S::INST5},
        {"INST6", nullptr, &S::INST6},
        {"INST7", nullptr, &S::INST7},
        {"RB4.SEG", nullptr, &S::RB4_SEG},
        {"RB4.OFF", nullptr, &S::RB4_OFF},
        {"CURSOR.START", nullptr, &S::CURSOR_START},
        {"CURSOR.STOP", nullptr, &S::CURSOR_STOP},
        {"SECOND.FG", nullptr, &S::SECOND_FG},
        {"SECOND.BG", nullptr, &S::SECOND_BG},
        {"REIDX.FILE$", &S::REIDX_FILE, nullptr},
        {"FF.CODE$", &S::FF_CODE, nullptr},
        {"CON.CODE$", &S::CON_CODE, nullptr},
        {"COFF.CODE$", &S::COFF_CODE, nullptr},
        {"PROG.COM.VAR$", &S::PROG_COM_VAR, nullptr},
        {"BOX.FG", nullptr, &S::BOX_FG},
        {"BOX.BG", nullptr, &S::BOX_BG},
        {"SCREEN.FG", nullptr, &S::SCREEN_FG},
        {"SCREEN.BG", nullptr, &S::SCREEN_BG},
        {"HILITE.FG", nullptr, &S::HILITE_FG},
        {"HILITE.BG", nullptr, &S::HILITE_BG},
    };
    return table;
}

namespace {

constexpr const char* HEADER = "ORVAN-HANDOVER 1\r\n";
constexpr const char* BLOCK_NAME = "MU.PARM$";

// Covers the first n bytes only, so the decoder can stop in front of the stored sum. It detects
// damage; it does not prove where a record came from.
uint32_t checksum(const std::string& bytes, size_t n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    return h;
}

void put_word(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The name's length takes one byte and the value's two, so names must stay within 255 bytes and
// values within 65535. PBINST = 1 becomes 'I', 6, the six letters, 2, 0, 1, 0: twelve bytes.
void put_entry(std::string& out, char kind, const std::string& name, const std::string& value) {
    out.push_back(kind);
    out.push_back(char(name.size()));
    out += name;
    put_word(out, uint32_t(value.size()), 2);
    out += value;
}

std::string word_bytes(int16_t v) {
    std::string s;
    put_word(s, uint16_t(v), 2);
    return s;
}

// Reads the record's entries one at a time; any shortfall makes it fail.
struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool take(size_t n, std::string& out) {
        // Since at never passes the end, the subtraction cannot wrap; a failed take leaves at and
        // out as they were.
        if (bytes.size() - at < n) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    }
    bool number(int n, uint32_t& out) {
        std::string s;
        if (!take(size_t(n), s)) return false;
        out = 0;
        // Low byte first, the counterpart of put_word: bytes 2Ch, 01h give 300.
        for (int i = 0; i < n; ++i) out |= uint32_t(static_cast<unsigned char>(s[size_t(i)])) << (8 * i);
        return true;
    }
};

}  // namespace

std::string encode_record(const SharedVars& vars) {
    std::string out = HEADER;
    uint32_t entries = 0;
    auto entry = [&](char kind, const std::string& name, const std::string& value) {
        put_entry(out, kind, name, value);
        ++entries;
    };
    // The block counts as an entry like the others. decode_record accepts it only at BLOCK_LENGTH
    // characters, so MU_PARM must have that length here.
    entry('S', BLOCK_NAME, vars.MU_PARM);
    for (const SharedVarRef& v : shared_variable_table())
        if (v.text) entry('S', v.name, vars.*v.text);
        else entry('I', v.name, word_bytes(vars.*v.number));
    for (const OtherVariable& o : vars.OTHERS)
        if (o.number) entry('I', o.name, word_bytes(o.value));
        else entry('S', o.name, o.text);
    out.push_back('E');
    put_word(out, entries, 2);
    // The sum is computed before its own four bytes are appended, so it covers the header, the
    // entries, the 'E' and the count.
    put_word(out, checksum(out, out.size()), 4);
    return out;
}

bool decode_record(const std::string& bytes, SharedVars& out) {
    Reader r{bytes};
    std::string header;
    if (!r.take(std::string(HEADER).size(), header) || header != HEADER) return false;
    SharedVars vars;
    const auto& table = shared_variable_table();
    uint32_t entries = 0;
    bool block_seen = false;
    for (;;) {
        std::string kind;
        if (!r.take(1, kind)) return false;
        if (kind[0] == 'E') break;
        if (kind[0] != 'S' && kind[0] != 'I') return false;
        uint32_t name_length, value_length;
        std::string name, value;
        if (!r.number(1, name_length) || !r.take(name_length, name) || !r.number(2, value_length) ||
            !r.take(value_length, value))
            return false;
        ++entries;
        bool number = kind[0] == 'I';
        // Must come before the two value bytes are combined below, as an integer entry of another
        // length might not have them.
        if (number && value.size() != 2) return false;
        int16_t n = number ? int16_t(static_cast<unsigned char>(value[0]) | static_cast<unsigned char>(value[1]) << 8) : 0;
        if (name == BLOCK_NAME) {
            // A second block is refused, as is one sent as an integer.
            if (number || block_seen || value.size() != size_t(BLOCK_LENGTH)) return false;
            vars.MU_PARM = value;
            block_seen = true;
            continue;
        }
        const SharedVarRef* known = nullptr;
        for (const SharedVarRef& v : table)
            if (name == v.name) known = &v;
        if (known) {
            // A known name with the wrong kind rejects the record; using the member pointer that
            // is null would be undefined.
            if ((known->number != nullptr) != number) return false;
            if (number) vars.*known->number = n;
            else vars.*known->text = value;
        } else {
            // Kept in the order read, so encode_record can hand them on to the next program.
            vars.OTHERS.push_back({number, name, number ? "" : value, n});
        }
    }
    // The index of the 'E' just taken. The sum covers end_at + 3 bytes: all before the 'E', the
    // 'E' itself and the two count bytes.
    size_t end_at = r.at - 1;
    uint32_t count, sum;
    if (!r.number(2, count) || !r.number(4, sum) || r.at != bytes.size()) return false;
    // The block is required, while a known variable that is absent keeps its empty or zero
    // default.
    if (count != entries || sum != checksum(bytes, end_at + 3) || !block_seen) return false;
    out = std::move(vars);
    return true;
}

}  // namespace orvan
