// The string and number functions of the programs' run time, with the rules its programs rely on:
// VAL reads as far as the text is a number, upper-casing touches only a-z, numbers print with a
// leading blank when they are not negative.
#pragma once
#include <cstdint>
#include <string>

namespace orvan {

// VAL: the number at the start of the text; blanks, tabs and line feeds are skipped anywhere in
// it; "&H" and "&O" prefixes read hex and octal; no number gives 0.
double VAL(const std::string& text);

// Round half to even, as the run time's integer conversion does.
double round_even(double value);

// UCASE$ (a-z only; CP437 letters above 127 stay as they are).
std::string UCASE(std::string text);
// LTRIM$ and RTRIM$ of blanks, and both.
std::string LTRIM(const std::string& text);
std::string RTRIM(const std::string& text);
std::string TRIM(const std::string& text);

// STR$: the decimal text of a number with the blank or minus sign in front.
std::string STR(long value);
// A number as the console prints it: STR$ and one blank after the digits.
std::string console_number(long value);

// MID$ as a statement: replaces characters of target from position (from 1) on with those of
// text, never changing the length of target; characters beyond its end are dropped.
void MID_SET(std::string& target, int position, const std::string& text);
// MID$ as a function: length characters from position (from 1) on, fewer at the end.
std::string MID(const std::string& text, int position, int length = -1);
// INSTR: the position (from 1) of what in text, searched from position start; 0 when absent.
int INSTR(const std::string& text, const std::string& what, int start = 1);

// Left-justified in exactly width characters: padded with blanks or cut.
std::string LSET(const std::string& text, size_t width);

}  // namespace orvan
