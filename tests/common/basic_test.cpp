// The run time's number and string functions where the programs depend on their rules, and the
// run-time error each DOS failure becomes.
#include <gtest/gtest.h>

#include "common/basic.h"
#include "common/runerror.h"
#include "disklib/fileserv.h"

using namespace orvan;

// Blanks, tabs and line ends are skipped even between digits, so "1 2" reads as 12. D marks an
// exponent like E, which makes "2D1X" 2 * 10 = 20. An exponent without digits is ignored, and a
// text with no number at its start gives 0.
TEST(Val, ReadsAsFarAsTheTextIsANumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"27", 27},     {"27/", 27},   {" 12A", 12},  {"ABC", 0},    {"", 0},      {"1 2", 12},
        {"-5", -5},     {"+7", 7},     {"1.5", 1.5},  {".5", 0.5},   {"1E2", 100}, {"2D1X", 20},
        {"&H1B", 27},   {"&O17", 15},  {"&h", 0},     {"0E999", 0},  {"1E", 1},    {"\t3\n", 3},
        {"255\"", 255}, {"=\"5\"", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(VAL(c.text), c.value) << c.text;
}

// Only exact halves go to the even side: 2.5 falls to 2 while 3.5 rises to 4.
TEST(Val, RoundingIsToTheEvenNeighbour) {
    EXPECT_EQ(round_even(2.5), 2);
    EXPECT_EQ(round_even(3.5), 4);
    EXPECT_EQ(round_even(1.49), 1);
    EXPECT_EQ(round_even(-2.5), -2);
}

// The first place holds a blank or the minus sign. The console form adds a blank at the end, which
// STR does not.
TEST(Text, NumbersPrintTheConsoleWay) {
    EXPECT_EQ(console_number(0), " 0 ");
    EXPECT_EQ(console_number(12), " 12 ");
    EXPECT_EQ(console_number(-3), "-3 ");
    EXPECT_EQ(STR(5), " 5");
}

// A byte above 127 stays as it is, even between letters that change.
TEST(Text, UpperCaseTouchesOnlyPlainLetters) {
    EXPECT_EQ(UCASE("abc^a\x84z"), "ABC^A\x84Z");
}

// Positions count from 1. From position 5 of six characters just two can be replaced, so the Z is
// lost.
TEST(Text, MidStatementKeepsTheLength) {
    std::string s = "abcdef";
    MID_SET(s, 5, "XYZ");
    EXPECT_EQ(s, "abcdXY");
    // Position 7 is behind the end and 0 before the start; both leave the string alone.
    MID_SET(s, 7, "Q");
    MID_SET(s, 0, "Q");
    EXPECT_EQ(s, "abcdXY");
    EXPECT_EQ(MID("abc", 2), "bc");
    EXPECT_EQ(MID("abc", 4), "");
    EXPECT_EQ(INSTR("a/b/c", "/", 3), 4);
    EXPECT_EQ(INSTR("abc", "x"), 0);
    // The result has exactly the width asked for, by padding on the right or by cutting.
    EXPECT_EQ(LSET("EPSON FX", 15), "EPSON FX       ");
    EXPECT_EQ(LSET("LASERJET III SI PLUS", 15), "LASERJET III SI");
}

// A device of -1 means that the DOS code counts; otherwise the device code does and the DOS code
// is unused.
TEST(RunErrors, EachFailureHasTheNumberOfItsKind) {
    struct Case {
        uint8_t dos;
        int device;
        int16_t error;
    } cases[] = {
        {2, -1, err::FILE_NOT_FOUND},     {18, -1, err::FILE_NOT_FOUND},    {3, -1, err::PATH_NOT_FOUND},
        {15, -1, err::PATH_NOT_FOUND},    {4, -1, err::TOO_MANY_FILES},     {5, -1, err::PATH_FILE_ACCESS},
        {8, -1, err::OUT_OF_MEMORY},      {19, -1, err::PERMISSION_DENIED}, {32, -1, err::PERMISSION_DENIED},
        {21, -1, err::DISK_NOT_READY},    {23, -1, err::DISK_MEDIA},        {31, -1, err::DEVICE_IO},
        {80, -1, err::FILE_EXISTS},       {11, -1, err::FILE_NOT_FOUND},    {83, -1, err::DEVICE_IO},
        {0, 0, err::PERMISSION_DENIED},   {0, 2, err::DISK_NOT_READY},      {0, 4, err::DISK_MEDIA},
        {0, 8, err::DISK_MEDIA},          {0, 11, err::DEVICE_IO},          {0, 12, err::DEVICE_IO},
        {0, 9, err::OUT_OF_PAPER},        {0, 15, err::DEVICE_IO},
    };
    // the result code a file service gives: the device code (write protection as 255), else
    // 256 + DOS's error code
    for (const Case& c : cases) {
        // DOS error 2 becomes 256 + 2 = 258, and device code 9 stays 9.
        int16_t result = c.device < 0 ? int16_t(RC_DOS + c.dos) : c.device == 0 ? RC_WRITE_PROTECTED : int16_t(c.device);
        EXPECT_EQ(run_error_of(result), c.error) << int(c.dos) << "/" << c.device;
    }
}
