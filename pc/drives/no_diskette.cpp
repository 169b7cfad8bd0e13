#include "pc/drives/no_diskette.h"

namespace pc {

// Operations that would change the diskette fail "writing", the others "reading", as DOS's
// "Not ready reading drive A" and "Not ready writing drive A" tell them apart.

Status NoDiskette::list(const DosPath&, std::vector<DirEntry>& out) {
    out.clear();
    return failure(false);
}
Status NoDiskette::stat(const DosPath&, DirEntry&) { return failure(false); }
Status NoDiskette::open(const DosPath&, OpenFor, std::unique_ptr<File>&) { return failure(false); }
Status NoDiskette::create(const DosPath&, uint8_t, std::unique_ptr<File>&) { return failure(true); }
Status NoDiskette::remove(const DosPath&) { return failure(true); }
Status NoDiskette::rename(const DosPath&, const DosPath&) { return failure(true); }
Status NoDiskette::make_dir(const DosPath&) { return failure(true); }
Status NoDiskette::remove_dir(const DosPath&) { return failure(true); }
Status NoDiskette::set_attributes(const DosPath&, uint8_t) { return failure(true); }
Status NoDiskette::space(SpaceInfo&) { return failure(false); }
Status NoDiskette::label(std::string&) { return failure(false); }

}  // namespace pc
