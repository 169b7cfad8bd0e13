// `orvanpc screen`: the current screen of a machine, running or not.
#pragma once
#include <string>

namespace orvanpc {

// Prints the 25 rows (trailing blanks removed), with attrs also 25 rows of attribute bytes in hex;
// with png a file name, draws the screen into that PNG instead.
int show_screen(const std::string& dir, bool attrs, const std::string& png = "");

}  // namespace orvanpc
