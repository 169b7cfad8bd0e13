// The NetWare file server as a workstation's shell reaches it: the volumes boot read from the
// server folder, directories on them, the operator's rights, and the workstation's directory
// handles, which map drive letters to directories of the volumes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/drives/drive.h"
#include "pc/kernel.h"

namespace pc {

// NetWare's completion codes, as the shell returns them in AL.
namespace nwerr {
constexpr uint8_t NONE = 0x00;
constexpr uint8_t NO_SUCH_VOLUME = 0x98;
constexpr uint8_t BAD_DIRECTORY_HANDLE = 0x9B;
constexpr uint8_t INVALID_PATH = 0x9C;
constexpr uint8_t FAILURE = 0xFF;  // a malformed request; a drive letter the shell cannot map
}  // namespace nwerr

// A directory of a volume.
struct VolumeDirectory {
    int volume = 0;
    DosPath parts;             // from the volume's root
    std::string text() const;  // "SYS:\ORVAN", "SYS:\" for the root
};

// The volume with this number, or null when no volume has it.
const VolumeSlot* netware_volume(int number);

// The volume's folder as a drive: capacity its blocks, clusters of one block.
std::unique_ptr<Drive> volume_drive(const VolumeSlot& volume);

// The handle numbered n and the index of its drive (0 = A:, up to 31); null when n is no handle.
const DirectoryHandle* directory_handle(uint8_t n, int* drive = nullptr);

// The directory a request's path names, as NetWare reads a path: "SYS:\ORVAN" or "SYS:ORVAN" from
// that volume's root; "\ORVAN" from the root of base's volume; "ORVAN" from base's directory.
// Both separators count, "." stays and ".." goes up but never above the volume's root; names are
// DOS names in any case. The directory must exist in the volume's folder, which nothing leads
// out of. A path that names a volume needs no base. Returns a completion code.
uint8_t resolve_directory(const std::string& path, const DirectoryHandle* base, VolumeDirectory& out);

// The operator's effective rights in a directory: those of the directory itself or of its
// nearest parent that the server gives rights of their own; every right (255) when none has.
uint8_t effective_rights(const VolumeDirectory& dir);

// Points drive index (0 = A:) at dir with a directory handle: for A: to Z: the drive becomes a
// network drive on the volume's folder with the DOS current directory at dir (the drive's root
// is the volume's root); the six temporary letters after Z (index 26 to 31) get a handle only.
// A local drive of the workstation is not replaced, and a directory deeper than DOS's 64
// characters cannot be a drive's directory: both FAILURE/INVALID_PATH, and nothing changes.
// The drive keeps its handle number when it had one. Returns a completion code.
uint8_t map_drive(int drive, bool temporary, const VolumeDirectory& dir, uint8_t& handle);

}  // namespace pc
