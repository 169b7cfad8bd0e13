/*
 * Keeps the module rows in one fixed array and finds a row by scanning its codes from index 0.
 */
#include "disklib/module_table.h"

namespace orvan {

// A row's position matters: CONVERSION_ROW (12) must stay the index of the " Conversion" row.
const ModuleRow MODULE_TABLE[MODULE_ROWS] = {
    {"System", "QX", 1531904},
    {"Production Billing", "PB", 1855488},
    {"Media Billing", "MB", 659456},
    {"Accounts Receivable", "AR", 1150976},
    {"Time History", "TH", 245760},
    {"Profit Reporting", "PR", 507904},
    {"Accounts Payable", "AP", 1863680},
    {"General Ledger", "GL", 1388544},
    {"Job Trafficking", "JT", 495618},  // 495618, as the package has it, not 495616
    {"Media Ordering", "MO", 1028096},
    {"Estimating", "JE", 913408},
    {"QP+/Orvan Link", "QP", 0},
    {" Conversion", "CV", 0},
};

// The match is exact, case included: "GL" gives 7, "gl" gives -1.
int module_row(std::string_view code) {
    for (int i = 0; i < MODULE_ROWS; ++i)
        if (MODULE_TABLE[i].MOD_CODE == code) return i;
    return -1;
}

}  // namespace orvan
