// Which back-end a drive letter gets, from its slot in the kernel's drive table.
#include "pc/drives/open_drive.h"

#include <sys/stat.h>

#include <cstring>

#include "pc/drives/diskette_folder.h"
#include "pc/drives/fat_image.h"
#include "pc/drives/host_folder.h"
#include "pc/drives/no_diskette.h"
#include "pc/machine.h"

namespace pc {

namespace {

// A diskette in a floppy drive: a diskette folder, or an image file.
std::unique_ptr<Drive> open_diskette(const DriveSlot& slot, const std::string& host) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return std::make_unique<NoDiskette>(deverr::NOT_READY);  // taken away
    if (S_ISDIR(st.st_mode)) return open_diskette_folder(host, slot.floppy_type);
    // An image gives its own type in its boot sector, whatever the drive's.
    return std::make_unique<FatImage>(host);
}

}  // namespace

std::unique_ptr<Drive> open_host_folder(const std::string& folder, uint64_t capacity, uint32_t cluster,
                                        const std::string& label) {
    Kernel* k = machine().kernel;
    UsageTables usage{};
    if (k) usage = {k->folder_usage, USAGE_FOLDERS, k->usage_dirs, USAGE_DIRS};
    return std::make_unique<HostFolder>(folder, capacity, cluster, label, DisketteRules{}, k ? &usage : nullptr);
}

std::unique_ptr<Drive> open_drive(const DriveSlot& slot) {
    std::string host = slot_text(slot.host);
    switch (slot.kind) {
    case DriveKind::folder:
        return open_host_folder(host, uint64_t(slot.capacity_kb) * 1024, slot.cluster, slot_text(slot.label));
    case DriveKind::floppy:
        if (host.empty()) return std::make_unique<NoDiskette>(deverr::NOT_READY);
        return open_diskette(slot, host);
    case DriveKind::none: break;
    }
    return nullptr;
}

Drive& SlotDrive::now() {
    DriveSlot& slot = *slot_;
    uint32_t generation = slot.generation.load();
    if (opened_ && generation_ == generation) return *opened_;
    // Read the slot as one whole: retry while a diskette change is being written. A writer takes
    // microseconds; one that died half-way must not hang the machine.
    DriveSlot copy;
    for (int tries = 0;; ++tries) {
        generation = slot.generation.load();
        if ((generation & 1) && tries < 100000) continue;
        copy.kind = slot.kind;
        copy.network = slot.network;
        copy.cluster = slot.cluster;
        copy.capacity_kb = slot.capacity_kb;
        copy.floppy_type = slot.floppy_type;
        std::memcpy(copy.label, slot.label, sizeof copy.label);
        std::memcpy(copy.host, slot.host, sizeof copy.host);
        std::memcpy(copy.cwd, slot.cwd, sizeof copy.cwd);
        if (slot.generation.load() == generation || tries >= 100000) break;
    }
    copy.host[sizeof copy.host - 1] = '\0';
    opened_ = open_drive(copy);
    // A letter whose drive went away while a service held it: nothing answers there.
    if (!opened_) opened_ = std::make_unique<NoDiskette>(deverr::GENERAL_FAILURE);
    generation_ = generation;
    return *opened_;
}

}  // namespace pc
