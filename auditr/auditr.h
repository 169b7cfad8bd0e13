// AUDITR: checks, for every data directory that OK.OK lists, that the release-2 files of the
// installed modules may be converted, and deletes OK.OK when a directory fails.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

constexpr int MODULES = 10;
constexpr int CATEGORIES = 999;

// The module flags by their row of VERLIFT's module table.
namespace mod {
constexpr int PB = 1, MB = 2, AR = 3, TH = 4, PR = 5, AP = 6, GL = 7;
}

// AUDITR's program-wide variables.
struct AuditrVars {
    int DIR_INDEX = 0;
    std::vector<bool> DIR_FAILED;              // one per OK.OK line examined
    int16_t CHECK_STOP = 0;
    std::array<int16_t, MODULES + 1> MOD_FLAG{};  // by module row, 1-10
    std::string GL_PERIOD, PB_PERIOD, MB_PERIOD, AR_PERIOD, AP_PERIOD;
    std::array<int32_t, CATEGORIES + 1> CAT_REC{};  // by category, 1-999
};

extern AuditrVars au;

// driver.cpp: the main flow, one directory, the error exit
void AUDITR_MAIN();
void DIR_CHECK(const std::string& line);
void AUDITR_ERROR_EXIT();
int auditr_main();

// checks.cpp: the per-module checks
void GL_CHECK();
void PB_CHECK();
void AR_CHECK();
void PR_CHECK();
void AP_INVOICE_CHECK();
void AP_JOURNAL_CHECK();

// screen.cpp: AUDITR's ways of showing and waiting
// Text starting in column INT(40 - length / 2) of row (column 1 at least).
void show_centred(int row, const std::string& text);
// Text at row, column.
void show_at(int row, int column, const std::string& text);
// Flush the keyboard, then wait for any key.
void press_a_key_wait();
// One line from the keyboard, ended by Enter; what was typed is ignored.
void line_input_wait();

// The decimal text of a number without the leading blank, as the run time prints a double.
std::string number_text(double value);

}  // namespace orvan
