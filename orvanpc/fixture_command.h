// `orvanpc fixture`: writes a release-2 data folder from a description, or shows an ORVAN.DAT.
#pragma once
#include <string>
#include <vector>

namespace orvanpc {

// Its usage lines, for its own messages.
extern const char* const FIXTURE_USAGE;

// The command's words after "fixture"; gives the exit status. Bad usage and bad descriptions
// throw Failure with EXIT_BAD_USAGE.
int fixture_command(const std::vector<std::string>& args);

}  // namespace orvanpc
