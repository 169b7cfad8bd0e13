/*
 * Translates file-service results into run-time error numbers and throws them. Results between 0
 * and RC_DOS are device codes, while DOS error codes arrive with RC_DOS added. raise_on_failure is
 * the usual way in: it returns on 0 and throws a RunError otherwise.
 */
#include "common/runerror.h"

#include "disklib/fileserv.h"

namespace orvan {

int16_t run_error_of(int16_t result) {
    if (result > 0 && result < RC_DOS) {
        switch (result) {
        case RC_WRITE_PROTECTED: return err::PERMISSION_DENIED;
        case 1:
        case 2: return err::DISK_NOT_READY;
        case 4:
        case 6:
        case 7:
        case 8: return err::DISK_MEDIA;         // CRC, seek, unknown media, sector not found
        case 9: return err::OUT_OF_PAPER;
        default: return err::DEVICE_IO;
        }
    }
    // RC_DOS + 2 becomes 2, file not found. A result of 0 would also fall through to the default
    // here, so it must be sorted out beforehand, as raise_on_failure does.
    switch (result - RC_DOS) {
    case 2:
    case 18: return err::FILE_NOT_FOUND;
    case 3:
    case 15: return err::PATH_NOT_FOUND;    // a missing directory or drive
    case 4: return err::TOO_MANY_FILES;
    case 6: return err::BAD_FILE_NUMBER;
    case 8: return err::OUT_OF_MEMORY;
    case 11: return err::FILE_NOT_FOUND;    // no program in that file
    case 17: return err::RENAME_ACROSS_DISKS;
    case 19:
    case 32:
    case 33: return err::PERMISSION_DENIED; // write-protected, shared or locked
    case 21: return err::DISK_NOT_READY;
    case 23:
    case 25:
    case 26:
    case 27: return err::DISK_MEDIA;
    case 29:
    case 30:
    case 31:
    case 83: return err::DEVICE_IO;
    case 80: return err::FILE_EXISTS;
    default: return err::PATH_FILE_ACCESS;
    }
}

void raise_on_failure(int16_t result) {
    if (result != 0) raise_error(run_error_of(result));
}

}  // namespace orvan
