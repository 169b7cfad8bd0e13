// A floppy drive the PC cannot read: no diskette in it ("not ready"), or a diskette it cannot
// make sense of ("general failure"). Every operation gives that device error, which DOS hands to
// the critical-error handler.
#pragma once
#include "pc/drives/drive.h"

namespace pc {

class NoDiskette : public Drive {
public:
    explicit NoDiskette(int device_error = deverr::NOT_READY) : device_error_(device_error) {}

    Status list(const DosPath& dir, std::vector<DirEntry>& out) override;
    Status stat(const DosPath& path, DirEntry& out) override;
    Status open(const DosPath& path, OpenFor how, std::unique_ptr<File>& out) override;
    Status create(const DosPath& path, uint8_t attributes, std::unique_ptr<File>& out) override;
    Status remove(const DosPath& path) override;
    Status rename(const DosPath& from, const DosPath& to) override;
    Status make_dir(const DosPath& path) override;
    Status remove_dir(const DosPath& path) override;
    Status set_attributes(const DosPath& path, uint8_t attributes) override;
    Status space(SpaceInfo& out) override;
    Status label(std::string& out) override;

private:
    int device_error_;
    Status failure(bool writing) const { return Status::device_error(device_error_, writing); }
};

}  // namespace pc
