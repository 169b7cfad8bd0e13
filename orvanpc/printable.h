// Texts for the operator's terminal: what orvanpc prints of a file name, a key script or a
// command line must not be able to move the cursor, change colours or retitle the window.
#pragma once
#include <string>
#include <string_view>

namespace orvanpc {

// text with every control character shown escaped: \n \r \t \e, others (and DEL, the C1 controls
// and bytes that are no UTF-8) as \xNN. Backslashes and printable UTF-8 stay as they are.
std::string printable(std::string_view text);

}  // namespace orvanpc
