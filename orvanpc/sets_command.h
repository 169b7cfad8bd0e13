// `orvanpc sets [--type TYPE] [--images] [--stamp S] [--fault F]... [--description FILE] DIR`:
// writes the 13 diskette sets of release 3 (docs/diskette-sets.md).
#pragma once
#include <string>
#include <vector>

namespace orvanpc {

struct SetsOptions {
    std::string type = "1.2M";
    bool images = false;
    std::string stamp;                // "mm-dd-yyyy hh:mm:ss"; empty: now
    std::vector<std::string> faults;  // as --fault gives them
    std::string description;          // empty: the one built in
    std::string dir;
    bool quiet = false;               // no summary on stdout
};

// Why a stamp is no "mm-dd-yyyy hh:mm:ss" from 1980 to 2107, "" when it is one.
std::string stamp_problem(const std::string& stamp);

// Writes the sets, whole or not at all (orvanpc/whole_folder.h); gives the exit status. Bad usage
// throws Failure with EXIT_BAD_USAGE before anything is written, a failed write Failure with
// EXIT_CANNOT_RUN, having removed what it wrote.
int make_sets(const SetsOptions& options);

}  // namespace orvanpc
