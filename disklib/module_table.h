// The constant rows of the module table: each module's name, which is also the name of its
// diskette set, its two-letter code, which every diskette of its set carries in its label, and
// the program space in bytes that its programs take on the program drive. Row 12 is no module
// of the package but the Conversion set, the diskettes of the conversion tools; its name begins
// with a blank.
#pragma once
#include <string_view>

namespace orvan {

struct ModuleRow {
    std::string_view MOD_NAME;
    std::string_view MOD_CODE;
    double MOD_SIZE;
};

inline constexpr int MODULE_ROWS = 13;
inline constexpr int CONVERSION_ROW = 12;

// The rows in their order, index 0 (System) to 12 (Conversion).
extern const ModuleRow MODULE_TABLE[MODULE_ROWS];

// The row of a module code ("GL" gives 7), -1 when no row has it.
int module_row(std::string_view code);

}  // namespace orvan
