/*
 * Turns the text of a fault into a Fault, then alters the planned sets to match before they are
 * written. parse_fault judges only the form of the text; lookups against the plans are left to
 * apply_faults. Both report through bad(), which quotes the fault as given. Changes are made in
 * place to a diskette's label, identity, flags, damaged list or position, while its pieces stay as
 * planned.
 */
#include "orvanpc/set_faults.h"

#include <algorithm>

#include "disklib/set_identity.h"
#include "orvanpc/machine_folder.h"
#include "pc/text.h"

namespace orvanpc {

namespace {

// [[noreturn]] lets the lookups in apply_faults, which return references, end in this call without
// a return of their own.
[[noreturn]] void bad(const std::string& fault, const std::string& why) {
    throw Failure(EXIT_BAD_USAGE, "--fault " + fault + ": " + why);
}

int diskette_number(const std::string& fault, const std::string& text) {
    // Length and digits are tested before stoi runs, so it can neither fail nor overflow. "002"
    // gives 2; "0", "" and "1000" are refused.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1)
        bad(fault, "\"" + text + "\" is no diskette number");
    return std::stoi(text);
}

// The same moment a year earlier (a year later for one in 1980, DOS's first year).
std::string other_stamp(const std::string& identity) {
    std::string id = identity;
    // Relies on the identity opening with the stamp, whose form mm-dd-yyyy puts the year at
    // offsets 6 to 9. 1991 becomes 1990, 1980 becomes 1981.
    int year = std::stoi(id.substr(6, 4));
    std::string other = std::to_string(year > 1980 ? year - 1 : year + 1);
    id.replace(6, 4, other);
    return id;
}

}  // namespace

Fault parse_fault(const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    // swapped:QX:2,3 gives three parts and damaged:AP:1:PGMS\APPOST.EXE four, the last taking the
    // rest of the text whole.
    for (int i = 0; i < 3; ++i) {  // kind, code, number; a damaged file's path may hold colons
        size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        parts.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    parts.push_back(text.substr(at));
    Fault f;
    f.text = text;
    f.kind = parts[0];
    const std::vector<std::string> kinds = {"other-stamp", "no-id", "no-markers", "swapped", "damaged", "protected"};
    if (std::find(kinds.begin(), kinds.end(), f.kind) == kinds.end())
        bad(text, "no such fault (other-stamp, no-id, no-markers, swapped, damaged or protected)");
    size_t wanted = f.kind == "damaged" ? 4 : 3;
    if (parts.size() != wanted)
        bad(text, f.kind == "damaged" ? "say damaged:CODE:N:FILE" : f.kind == "swapped" ? "say swapped:CODE:N,M"
                                                                                      : "say " + f.kind + ":CODE:N");
    f.code = pc::upper(parts[1]);
    if (f.kind == "swapped") {
        size_t comma = parts[2].find(',');
        if (comma == std::string::npos) bad(text, "say swapped:CODE:N,M");
        f.number = diskette_number(text, parts[2].substr(0, comma));
        f.other = diskette_number(text, parts[2].substr(comma + 1));
        if (f.number == f.other) bad(text, "a diskette cannot swap places with itself");
    } else {
        f.number = diskette_number(text, parts[2]);
    }
    if (f.kind == "damaged") {
        f.path = pc::upper(parts[3]);
        // Diskette::piece compares whole DOS paths, so /pgms/appost.exe has to become
        // PGMS\APPOST.EXE.
        std::replace(f.path.begin(), f.path.end(), '/', '\\');
        if (!f.path.empty() && f.path[0] == '\\') f.path.erase(0, 1);
    }
    return f;
}

void apply_faults(std::vector<PlannedSet>& sets, const std::vector<Fault>& faults, bool images) {
    auto set_of = [&](const Fault& f) -> PlannedSet& {
        for (PlannedSet& s : sets)
            if (s.set->code == f.code) return s;
        bad(f.text, "no set has the module code " + f.code);
    };
    auto diskette_of = [&](const Fault& f, int number) -> Diskette& {
        PlannedSet& s = set_of(f);
        for (Diskette& d : s.diskettes)
            if (d.number == number) return d;
        bad(f.text, "the " + f.code + " set has " + std::to_string(s.diskettes.size()) + " diskettes, no diskette " +
                        std::to_string(number));
    };
    // Earlier faults are seen by later ones: other-stamp:GL:1 and then no-id:GL:1 works, but in
    // the reverse order the identity is already gone and the stamp fault is refused.
    for (const Fault& f : faults) {
        if (f.kind == "swapped") {
            diskette_of(f, f.other);
            continue;
        }
        Diskette& d = diskette_of(f, f.number);
        if (f.kind == "other-stamp") {
            if (!d.identity) bad(f.text, "the diskette has no QPPLUS.ID");
            d.identity = other_stamp(*d.identity);
        } else if (f.kind == "no-id") {
            d.identity.reset();
        } else if (f.kind == "no-markers") {
            d.label = f.code + " DISK " + std::to_string(d.number);
        } else if (f.kind == "protected") {
            d.write_protected = true;
        } else {
            const Piece* p = d.piece(f.path);
            // QPPLUS.ID is written from the identity and is not planned as a piece, so it needs a
            // test of its own.
            bool identity = f.path == orvan::SET_ID_FILE && d.identity;
            if (!p && !identity) bad(f.text, "diskette " + std::to_string(d.number) + " of the " + f.code + " set has no " + f.path);
            if (images && p && p->length == 0) bad(f.text, f.path + " is empty: no sector of it can be damaged");
            if (std::find(d.damaged.begin(), d.damaged.end(), f.path) == d.damaged.end()) d.damaged.push_back(f.path);
        }
    }
    // write_sets names DISKn by position in this vector, while a diskette keeps its number and
    // label when moved. Lookup is by number: 2,3 and then 1,2 turns the order 1,2,3 into 1,3,2 and
    // then 2,3,1.
    for (const Fault& f : faults) {
        if (f.kind != "swapped") continue;
        std::vector<Diskette>& ds = set_of(f).diskettes;
        auto at = [&](int number) {
            return std::find_if(ds.begin(), ds.end(), [&](const Diskette& d) { return d.number == number; });
        };
        std::iter_swap(at(f.number), at(f.other));
    }
}

}  // namespace orvanpc
