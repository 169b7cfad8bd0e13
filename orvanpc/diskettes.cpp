#include "orvanpc/diskettes.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "orvanpc/machine_folder.h"
#include "pc/config.h"
#include "pc/machine.h"

namespace fs = std::filesystem;

namespace orvanpc {

int drive_index(const std::string& text) {
    if (text.size() != 2 || text[1] != ':' || !std::isalpha(static_cast<unsigned char>(text[0])))
        throw Failure(EXIT_BAD_USAGE, "\"" + text + "\" is no drive (say A:)");
    return std::toupper(static_cast<unsigned char>(text[0])) - 'A';
}

std::string diskette_host_path(const std::string& base, const std::string& path) {
    std::string p = (fs::path(base) / path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    std::string why = pc::diskette_problem(p);
    if (!why.empty()) throw Failure(EXIT_BAD_USAGE, "diskette " + path + " " + why);
    if (p.size() >= size_t(pc::HOST_PATH_MAX))
        throw Failure(EXIT_BAD_USAGE, "diskette " + path + ": its host path is longer than " +
                                          std::to_string(pc::HOST_PATH_MAX - 1) + " characters");
    return p;
}

void change_diskette(pc::Kernel& kernel, int drive, const std::string& host_path) {
    if (drive < 0 || drive >= pc::DRIVE_COUNT || kernel.drives[drive].kind != pc::DriveKind::floppy)
        throw Failure(EXIT_BAD_USAGE, std::string(1, char('A' + drive)) + ": is no floppy drive of this machine");
    pc::set_diskette(kernel.drives[drive], host_path);
}

}  // namespace orvanpc
