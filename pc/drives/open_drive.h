// The back-end of a drive letter, from what the kernel's drive table says of it, and the drive a
// letter is to DOS's services: that back-end, opened again whenever the letter's slot changes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/drives/drive.h"
#include "pc/kernel.h"

namespace pc {

// A host folder drive, a diskette in a floppy drive (folder or image), or an empty floppy drive
// that answers "not ready". Null for a letter with no drive.
std::unique_ptr<Drive> open_drive(const DriveSlot& slot);

// A drive letter as DOS's services hold it: every operation goes to whatever the slot holds at
// that moment. A diskette inserted or ejected (the slot's generation moved on) is seen by the
// next operation, so that a retry at int 24h runs on the diskette now in the drive; files opened
// before keep the back-end they were opened on.
class SlotDrive : public Drive {
public:
    void follow(DriveSlot& slot) { slot_ = &slot; }
    // Drops the opened back-end: the next operation opens the slot afresh.
    void forget() { opened_.reset(); }

    Status list(const DosPath& dir, std::vector<DirEntry>& out) override { return now().list(dir, out); }
    Status next_entry(const DosPath& dir, EntryPlace& place, const std::function<bool(const std::string&)>& wanted,
                      DirEntry& out) override {
        return now().next_entry(dir, place, wanted, out);
    }
    Status stat(const DosPath& path, DirEntry& out) override { return now().stat(path, out); }
    Status open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) override { return now().open(path, how, out); }
    Status create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) override {
        return now().create(path, attributes, out);
    }
    Status remove(const DosPath& path) override { return now().remove(path); }
    Status rename(const DosPath& from, const DosPath& to) override { return now().rename(from, to); }
    Status make_dir(const DosPath& path) override { return now().make_dir(path); }
    Status remove_dir(const DosPath& path) override { return now().remove_dir(path); }
    Status set_attributes(const DosPath& path, uint8_t attributes) override { return now().set_attributes(path, attributes); }
    Status space(SpaceInfo& out) override { return now().space(out); }
    Status label(std::string& out) override { return now().label(out); }
    std::unique_ptr<File> adopt(int host_fd) override { return now().adopt(host_fd); }

    // The back-end for what the slot holds now.
    Drive& now();

private:
    DriveSlot* slot_ = nullptr;
    std::unique_ptr<Drive> opened_;
    uint32_t generation_ = 0;
};

// A hard disk or network volume on a host folder, with what its folder holds kept as the
// machine's figure, which every program shares.
std::unique_ptr<Drive> open_host_folder(const std::string& folder, uint64_t capacity, uint32_t cluster,
                                        const std::string& label);

}  // namespace pc
