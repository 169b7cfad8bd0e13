// The FAT12 chains of an image's files and directories, as one operation sees them: walked, given
// free clusters, freed, and the data they hold read and written in runs of adjacent clusters.
#include <algorithm>

#include "pc/drives/image_disk.h"

namespace pc::image {

using namespace fat12;

namespace {

// n bytes at byte pos of the data a chain holds, one transfer for each run of adjacent
// clusters. from == nullptr writes zeros.
template <class Transfer>
Status each_run(const Geometry& g, const std::vector<uint16_t>& clusters, uint64_t pos, uint64_t n, Transfer transfer) {
    uint32_t cb = g.cluster_bytes();
    for (uint64_t done = 0; done < n;) {
        uint64_t at = pos + done;
        size_t i = at / cb, j = i;
        uint64_t within = at % cb;
        while (j + 1 < clusters.size() && clusters[j + 1] == clusters[j] + 1 && (j + 1 - i) * cb - within < n - done) ++j;
        uint64_t run = std::min<uint64_t>(n - done, (j - i + 1) * cb - within);
        if (Status s = transfer(g.cluster_offset(clusters[i]) + within, done, run); !s.ok()) return s;
        done += run;
    }
    return {};
}

}  // namespace

// The clusters of a chain. A chain that leads outside the data area, to a free or bad
// cluster, or round in a loop gives its sound beginning and a data error.
Status Disk::chain(uint16_t first, std::vector<uint16_t>& out) const {
    out.clear();
    if (first == 0) return {};
    uint32_t end = g.clusters() + 2;
    for (uint32_t c = first;;) {
        if (c < 2 || c >= end) return bad_chain();
        out.push_back(uint16_t(c));
        // Longer than the diskette has clusters: it runs round; its sound beginning ends
        // before the first cluster it comes back to.
        if (out.size() > end - 2) {
            std::vector<bool> seen(end);
            size_t i = 0;
            while (!seen[out[i]]) seen[out[i++]] = true;
            out.resize(i);
            return bad_chain();
        }
        uint16_t next = fat.get(c);
        if (next >= 0xFF8) return {};
        if (next == FREE || next == BAD) return bad_chain();
        c = next;
    }
}

uint32_t Disk::free_clusters() const {
    uint32_t n = 0;
    for (uint32_t c = 2, end = g.clusters() + 2; c < end; ++c) n += fat.get(c) == FREE;
    return n;
}

// n free clusters, lowest first, marked in the FAT as one chain from the end of `after` (0:
// a chain of its own). The FAT in memory only: write_fat() puts it on the diskette.
void Disk::allocate(uint32_t n, uint16_t after, std::vector<uint16_t>& out) {
    out.clear();
    for (uint32_t c = 2, end = g.clusters() + 2; c < end && out.size() < n; ++c)
        if (fat.get(c) == FREE) out.push_back(uint16_t(c));
    for (size_t i = 0; i < out.size(); ++i) fat.set(out[i], i + 1 < out.size() ? out[i + 1] : LAST);
    if (after && !out.empty()) fat.set(after, out[0]);
}

void Disk::release(const std::vector<uint16_t>& clusters, size_t from) {
    for (size_t i = from; i < clusters.size(); ++i) fat.set(clusters[i], FREE);
}

Status Disk::read_data(const std::vector<uint16_t>& clusters, uint64_t pos, uint8_t* to, uint64_t n) {
    return each_run(g, clusters, pos, n, [&](uint64_t at, uint64_t done, uint64_t run) { return read(at, to + done, run); });
}

Status Disk::write_data(const std::vector<uint16_t>& clusters, uint64_t pos, const uint8_t* from, uint64_t n) {
    std::vector<uint8_t> zeros;
    return each_run(g, clusters, pos, n, [&](uint64_t at, uint64_t done, uint64_t run) {
        if (from) return write(at, from + done, run);
        zeros.assign(run, 0);
        return write(at, zeros.data(), run);
    });
}

}  // namespace pc::image
