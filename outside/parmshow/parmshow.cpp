/*
 * Pages a received hand-over record onto the text screen. parmshow_flow runs STARTUP and then
 * looks at lib.RECORD; unless the record was taken and can be decoded, one page says so and the
 * flow ends. Otherwise the parameter block is shown as a hex dump, followed by the shared
 * variables, cut into screen-wide rows and split into pages. Each page waits for a key before the
 * next one is drawn.
 */
#include "outside/parmshow/parmshow.h"

#include <vector>

#include "common/basic.h"
#include "common/console.h"
#include "common/errortrap.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"

namespace orvan {

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
constexpr int BYTES_PER_ROW = 16;

// Only the low 8 bits count, split into two 4-bit digits: 27 gives "1B".
std::string hex2(int v) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]};
}

// Holds for 0-999; 369 gives "369" and 1 gives "001", so the dump's columns stay in line.
std::string three_digits(int n) { return std::string(1, char('0' + n / 100)) + char('0' + n / 10 % 10) + char('0' + n % 10); }

// Control characters as <hh>, so that the screen shows every byte.
std::string visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Through unsigned char, because a plain char may be signed: bytes from 128 up would turn
        // negative and be taken for control characters.
        int v = static_cast<unsigned char>(c);
        out += v < 32 || v == 127 ? "<" + hex2(v) + ">" : std::string(1, c);
    }
    return out;
}

std::string record_state() {
    switch (lib.RECORD) {
    case RecordState::taken: return "hand-over record of " + std::to_string(lib.RECORD_BYTES.size()) + " bytes";
    case RecordState::damaged:
        return "DAMAGED hand-over record of " + std::to_string(lib.RECORD_BYTES.size()) + " bytes, ignored";
    case RecordState::none: break;
    }
    return "no hand-over record";
}

// One page: a title on row 1, the lines below it; waits for a key.
void show_page(const std::string& title, const std::vector<std::string>& lines) {
    uint8_t attr = attribute_of(7, 0);
    CLS();
    write_at(1, 1, LSET("PARMSHOW  " + title + "  (any key)", COLUMNS), attribute_of(0, 7));
    // Lines that would fall below row 25 are dropped without a word, so a caller has to pass at
    // most 24.
    for (size_t i = 0; i < lines.size() && int(i) + 2 <= ROWS; ++i) write_at(int(i) + 2, 1, lines[i], attr);
    wait_key();
}

std::vector<std::string> block_rows(const std::string& block) {
    std::vector<std::string> rows;
    // Positions count from 1. The 384 of them make 24 rows, starting at 1, 17 and so on up to 369,
    // which just fill the screen below the title. The inner loop reads whole rows, so BLOCK_LENGTH
    // has to be a multiple of 16.
    for (int start = 1; start <= BLOCK_LENGTH; start += BYTES_PER_ROW) {
        std::string hex, chars;
        for (int p = start; p < start + BYTES_PER_ROW; ++p) {
            int v = block_byte(block, p);
            hex += " " + hex2(v);
            // One character for each byte, unlike visible(), so that the text column keeps its
            // width.
            chars += v < 32 || v == 127 ? '.' : char(v);
        }
        rows.push_back(three_digits(start) + " " + hex + "  " + chars);
    }
    return rows;
}

// Each variable on as many rows as it needs.
std::vector<std::string> variable_rows(const SharedVars& vars) {
    std::vector<std::string> lines;
    for (const SharedVarRef& v : shared_variable_table())
        lines.push_back(v.text ? std::string(v.name) + " = '" + visible(vars.*v.text) + "'"
                               : std::string(v.name) + " =" + STR(vars.*v.number));
    for (const OtherVariable& o : vars.OTHERS)
        lines.push_back(o.number ? o.name + " =" + STR(o.value) : o.name + " = '" + visible(o.text) + "'");
    std::vector<std::string> rows;
    for (const std::string& line : lines)
        for (size_t at = 0; at < line.size(); at += COLUMNS) rows.push_back(line.substr(at, COLUMNS));
    return rows;
}

void parmshow_flow() {
    STARTUP();
    SharedVars received;
    // The state is tested first, so decode_record is called only for a record that was taken.
    if (lib.RECORD != RecordState::taken || !decode_record(lib.RECORD_BYTES, received)) {
        show_page(record_state(), {"Nothing was handed over: this program was not started by a chain,",
                                   "or the record it found was damaged."});
        return;
    }
    show_page("MU.PARM$, " + record_state(), block_rows(received.MU_PARM));
    std::vector<std::string> rows = variable_rows(received);
    const size_t per_page = ROWS - 1;
    // Rounded up: 24 rows make one page and 25 make two, since (25 + 23) / 24 is 2. No rows make
    // no page.
    int pages = int((rows.size() + per_page - 1) / per_page);
    for (int page = 0; page < pages; ++page) {
        // The last page may be short: of 50 rows, the third page takes 48 and 49.
        std::vector<std::string> part(rows.begin() + long(page * per_page),
                                      rows.begin() + long(std::min(rows.size(), (page + 1) * per_page)));
        show_page("shared variables " + std::to_string(page + 1) + "/" + std::to_string(pages), part);
    }
}

}  // namespace

int parmshow_main() { return run_trapped(parmshow_flow, end_after_error); }

}  // namespace orvan
