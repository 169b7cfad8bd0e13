// `orvanpc sets [--type TYPE] [--images] [--stamp S] [--fault F]... DIR`: writes the 13 diskette
// sets of release 3 (docs/diskette-sets.md).
#pragma once
#include <string>
#include <vector>

namespace orvanpc {

// Its usage line, for orvanpc's.
extern const char* const SETS_USAGE;

// The command's words after "sets"; gives the exit status. Bad usage throws Failure with
// EXIT_BAD_USAGE, a failed write Failure with EXIT_CANNOT_RUN, having removed what it wrote.
int sets_command(const std::vector<std::string>& args);

}  // namespace orvanpc
