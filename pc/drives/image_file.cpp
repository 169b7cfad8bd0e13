#include "pc/drives/image_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pc/drives/image_dirs.h"

namespace pc::image {

namespace {

class ImageFile : public File {
public:
    // ticket: the descriptor it was inherited by, or -1 to make one when a child needs it.
    ImageFile(std::shared_ptr<ImageVolume> v, Ticket t, int ticket) : v_(std::move(v)), t_(std::move(t)), ticket_(ticket) {}
    ~ImageFile() override {
        if (ticket_ >= 0) ::close(ticket_);
    }

    Status read(uint32_t pos, void* to, uint32_t n, uint32_t& done) override {
        done = 0;
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        uint32_t size = entry_size(e);
        if (pos >= size || n == 0) return {};
        uint32_t want = std::min(n, size - pos);
        if (!d.serial || !chain_known_) {
            Status chained = d.chain(entry_cluster(e), chain_);
            chain_known_ = d.serial && chained.ok();
            if (uint64_t(chain_.size()) * d.g.cluster_bytes() < uint64_t(pos) + want) return chained.ok() ? bad_chain() : chained;
        }
        if (uint64_t(chain_.size()) * d.g.cluster_bytes() < uint64_t(pos) + want) return bad_chain();
        if (Status s = d.read_data(chain_, pos, static_cast<uint8_t*>(to), want); !s.ok()) return s;
        done = want;
        return {};
    }

    // Data first (the gap between the old end and pos is zeroed), then the FATs that give the
    // file its new clusters, then the entry with its size.
    Status write(uint32_t pos, const void* from, uint32_t n, uint32_t& done) override {
        done = 0;
        if (Status s = may_change(); !s.ok()) return s;
        if (n == 0) return {};
        Disk d(*v_);
        uint8_t e[ENTRY];
        std::vector<uint16_t> clusters;
        if (Status s = load_chain(d, e, clusters); !s.ok()) return s;
        uint64_t cb = d.g.cluster_bytes(), size = entry_size(e);
        uint64_t room = (clusters.size() + d.free_clusters()) * cb;  // the size this file may reach
        uint64_t end = std::min<uint64_t>(uint64_t(pos) + n, room);
        if (end <= pos) return {};  // a full diskette takes nothing more
        uint32_t fits = uint32_t(end - pos);
        grow(d, clusters, end);
        Status s;
        if (pos > size) s = d.write_data(clusters, size, nullptr, pos - size);
        if (s.ok()) s = d.write_data(clusters, pos, static_cast<const uint8_t*>(from), fits);
        if (s.ok()) s = d.write_fat();
        if (s.ok() && end > size) s = set_entry(d, e, uint32_t(end), clusters.empty() ? 0 : clusters[0]);
        if (s.ok()) done = fits;
        return s;
    }

    // Growing takes free clusters and zeroes them; a growth that does not fit leaves the file as
    // it was. Shrinking writes the entry first, then frees the clusters beyond the new end.
    Status truncate(uint32_t new_size) override {
        if (Status s = may_change(); !s.ok()) return s;
        Disk d(*v_);
        uint8_t e[ENTRY];
        std::vector<uint16_t> clusters;
        if (Status s = load_chain(d, e, clusters); !s.ok()) return s;
        uint64_t cb = d.g.cluster_bytes(), size = entry_size(e);
        if (new_size == size) return {};
        if (new_size > size) {
            if (new_size > (clusters.size() + d.free_clusters()) * cb) return refused(doserr::ACCESS_DENIED);
            grow(d, clusters, new_size);
            Status s = d.write_data(clusters, size, nullptr, new_size - size);
            if (s.ok()) s = d.write_fat();
            if (s.ok()) s = set_entry(d, e, new_size, clusters[0]);
            return s;
        }
        size_t keep = (new_size + cb - 1) / cb;
        if (Status s = set_entry(d, e, new_size, keep ? clusters[0] : 0); !s.ok()) return s;
        if (keep < clusters.size()) {
            if (keep) d.fat.set(clusters[keep - 1], LAST);
            d.release(clusters, keep);
        }
        return d.write_fat();
    }

    uint32_t size() override {
        Disk d(*v_);
        uint8_t e[ENTRY];
        return load(d, e).ok() ? entry_size(e) : 0;
    }

    Status get_time(uint16_t& time, uint16_t& date) override {
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        time = entry_time(e);
        date = entry_date(e);
        return {};
    }

    Status set_time(uint16_t time, uint16_t date) override {
        if (v_->write_protected) return protected_diskette();
        Disk d(*v_);
        uint8_t e[ENTRY];
        if (Status s = load(d, e); !s.ok()) return s;
        put16(e + 22, time);
        put16(e + 24, date);
        return d.write(t_.entry_at, e, ENTRY);
    }

    // Made on the first need: most files are never handed to a child.
    int host_fd() const override {
        if (ticket_ < 0) ticket_ = write_ticket(t_);
        return ticket_;
    }

private:
    std::shared_ptr<ImageVolume> v_;
    Ticket t_;            // the image, the place of the file's entry and its name, the access
    mutable int ticket_;
    // The entry and the clusters as the image held them for the volume's kept load `known_`.
    uint64_t known_ = 0;
    uint8_t entry_[ENTRY] = {};
    std::vector<uint16_t> chain_;
    bool chain_known_ = false;

    // The image as it is now and the file's entry: an entry whose place names another file (it
    // was deleted or renamed meanwhile) leaves the handle with nothing to stand for.
    Status load(Disk& d, uint8_t* e) {
        if (Status s = d.load(); !s.ok()) return s;
        if (d.serial && d.serial == known_) {
            std::memcpy(e, entry_, ENTRY);
            return {};
        }
        chain_known_ = false;
        known_ = 0;
        if (Status s = d.read(t_.entry_at, e, ENTRY); !s.ok()) return s;
        if (std::memcmp(e, t_.stored11.data(), 11) != 0 || !listed(e) || is_dir(e)) return refused(doserr::INVALID_HANDLE);
        if (d.serial) {
            known_ = d.serial;
            std::memcpy(entry_, e, ENTRY);
        }
        return {};
    }

    // A file open for reading, or on a protected diskette, takes no change.
    Status may_change() const {
        if (t_.how == OpenFor::read) return refused(doserr::ACCESS_DENIED);
        if (v_->write_protected) return protected_diskette();
        return {};
    }

    // The file's entry and its clusters as the image holds them now.
    Status load_chain(Disk& d, uint8_t* e, std::vector<uint16_t>& clusters) {
        if (Status s = load(d, e); !s.ok()) return s;
        return d.chain(entry_cluster(e), clusters);
    }

    // Gives the file the clusters it needs to hold `end` bytes, in the FAT in memory.
    static void grow(Disk& d, std::vector<uint16_t>& clusters, uint64_t end) {
        uint64_t cb = d.g.cluster_bytes();
        uint64_t need = (end + cb - 1) / cb;
        if (need <= clusters.size()) return;
        std::vector<uint16_t> added;
        d.allocate(uint32_t(need - clusters.size()), clusters.empty() ? 0 : clusters.back(), added);
        clusters.insert(clusters.end(), added.begin(), added.end());
    }

    Status set_entry(Disk& d, uint8_t* e, uint32_t size, uint16_t first) {
        put32(e + 28, size);
        put16(e + 26, first);
        return d.write(t_.entry_at, e, ENTRY);
    }
};

}  // namespace

std::unique_ptr<File> image_file(std::shared_ptr<ImageVolume> v, Ticket t, int ticket_fd) {
    return std::make_unique<ImageFile>(std::move(v), std::move(t), ticket_fd);
}

}  // namespace pc::image
