// The files an operator hands orvanpc to read (a key script, a fixture description): a regular
// file or a pipe, and no larger than what such a file sensibly holds, checked before anything
// parses it.
#pragma once
#include <cstddef>
#include <string>

namespace orvanpc {

// Key scripts and fixture descriptions are typed by people: 1 MiB holds tens of thousands of lines.
constexpr size_t INPUT_FILE_MAX = 1 << 20;

// The bytes of path; what names the file in messages ("key script"). A folder, a device, a
// missing or unreadable file or one over limit bytes is a Failure with EXIT_BAD_USAGE.
std::string read_input_file(const std::string& path, const std::string& what, size_t limit = INPUT_FILE_MAX);

}  // namespace orvanpc
