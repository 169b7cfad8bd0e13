// The PC side's text helpers: case changes touch a-z only, so a CP437 letter in a DOS name stays
// the byte it was.
#include <gtest/gtest.h>

#include "pc/text.h"

TEST(Text, CaseChangesTouchOnlyAsciiLetters) {
    const std::string cp437 = "caf\x82 \x81" "ber-1.txt";  // é and ü in CP437
    EXPECT_EQ(pc::upper(cp437), "CAF\x82 \x81" "BER-1.TXT");
    EXPECT_EQ(pc::lower("GL\x90MASTER.DAT"), "gl\x90master.dat");
    EXPECT_TRUE(pc::equal_nocase("Exist", "EXIST"));
    EXPECT_FALSE(pc::equal_nocase("\x82", "\x90"));  // é and É are different names to DOS
}

TEST(Text, TrimsAndWords) {
    EXPECT_EQ(pc::trim_end(std::string("LABEL  \0\0", 9), std::string(" \0", 2)), "LABEL");
    EXPECT_EQ(pc::trim_start("   /C DIR "), "/C DIR ");
    EXPECT_EQ(pc::trim_end("   "), "");
    EXPECT_EQ(pc::words(" \tA:  B.DAT\t/X "), (std::vector<std::string>{"A:", "B.DAT", "/X"}));
    EXPECT_TRUE(pc::words(" \t ").empty());
}
