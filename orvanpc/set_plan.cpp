#include "orvanpc/set_plan.h"

#include <stdexcept>

#include "disklib/set_identity.h"
#include "pc/config.h"
#include "pc/drives/fat12.h"

namespace orvanpc {

const Piece* Diskette::piece(const std::string& dos_path) const {
    for (const Piece& p : pieces)
        if (p.file->dos_path() == dos_path) return &p;
    return nullptr;
}

namespace {

// What a diskette being filled has used: clusters and root entries (the label, QPPLUS.ID and
// PGMS among them), and the entries of PGMS.
struct Filling {
    Diskette diskette;
    uint64_t clusters = 0;
    size_t root_entries = 0, pgms_entries = 0;
    std::string continued;  // the file that goes on on the next diskette
};

}  // namespace

PlannedSet plan_set(const SetDescription& set, uint8_t type, const std::string& stamp) {
    const pc::fat12::Geometry format = pc::fat12::standard_geometry(type);
    const uint64_t cluster = format.cluster_bytes(), capacity = format.clusters();
    auto clusters_of = [&](uint64_t bytes) { return (bytes + cluster - 1) / cluster; };
    // PGMS holds "." and ".." besides its files.
    auto pgms_clusters = [&](size_t files) { return files ? clusters_of((files + 2) * 32) : 0; };
    auto failure = [&](const std::string& why) {
        return std::runtime_error("the " + set.code + " set on " + pc::diskette_type(type).name + " diskettes: " + why);
    };

    PlannedSet plan{&set, {}};
    std::vector<std::string> continued;  // of each diskette
    Filling now;
    auto open = [&] {
        now = Filling{};
        now.diskette.number = int(plan.diskettes.size()) + 1;
        now.diskette.label = orvan::set_label(set.code, now.diskette.number);
        now.clusters = clusters_of(orvan::SET_STAMP_LENGTH + 2 + 12);  // QPPLUS.ID
        now.root_entries = 2;                                           // the label and QPPLUS.ID
    };
    auto close = [&] {
        continued.push_back(now.continued);
        plan.diskettes.push_back(std::move(now.diskette));
        open();
    };
    open();
    for (const SetFile& file : set.files) {
        uint64_t from = 0, rest = file.size;
        for (;;) {
            if (file.root && set.two_passes && now.diskette.number > 1)
                throw failure("its root files do not all fit its first diskette");
            // Room for the file's entry, and the clusters left for its bytes.
            size_t root_entries = now.root_entries + (file.root || now.pgms_entries == 0 ? 1 : 0);
            uint64_t directory = file.root ? 0 : pgms_clusters(now.pgms_entries + 1) - pgms_clusters(now.pgms_entries);
            bool entry = root_entries <= format.root_entries && now.clusters + directory <= capacity;
            uint64_t free = entry ? capacity - now.clusters - directory : 0;
            // A two-pass set ends its first pass with diskette 1: nothing may continue from it.
            bool may_split = !(set.two_passes && now.diskette.number == 1);
            uint64_t length = clusters_of(rest) <= free ? rest : may_split ? free * cluster : 0;
            if (entry && (length > 0 || rest == 0)) {
                now.diskette.pieces.push_back({&file, from, length});
                now.clusters += directory + clusters_of(length);
                now.root_entries = root_entries;
                if (!file.root) ++now.pgms_entries;
                from += length;
                rest -= length;
                if (rest == 0) break;
                now.continued = file.name;
            } else if (now.diskette.pieces.empty()) {
                // only a two-pass set's first diskette, which nothing may continue from, can be
                // too small for a file
                throw failure(file.root ? "its root files do not all fit its first diskette"
                                        : file.name + " does not fit its first diskette whole");
            }
            close();
        }
    }
    if (!now.diskette.pieces.empty()) close();

    if (set.two_passes) {
        bool program = false;
        for (const Piece& p : plan.diskettes[0].pieces) program = program || !p.file->root;
        bool pgms = false;
        for (const SetFile& f : set.files) pgms = pgms || !f.root;
        if (pgms && !program) throw failure("its first diskette has no room for a PGMS file besides the root files");
    }
    for (size_t i = 0; i < plan.diskettes.size(); ++i) {
        // The last diskette ends the set; a two-pass set's first one ends its first pass too.
        bool last = i + 1 == plan.diskettes.size() || (set.two_passes && i == 0);
        plan.diskettes[i].identity = orvan::set_identity(stamp, last, continued[i]);
    }
    return plan;
}

}  // namespace orvanpc
