// The parameter block's fields and the hand-over record's bytes.
#include <gtest/gtest.h>

#include "common/parmblock.h"

using namespace orvan;

namespace {

std::string block_of(char fill) { return std::string(BLOCK_LENGTH, fill); }

SharedVars sample_vars() {
    SharedVars v;
    v.MU_PARM = block_of(' ');
    // The factor 7 is odd, so i * 7 taken modulo 256 goes through all 256 byte values within the
    // first 256 of the block's 384 bytes.
    for (int i = 0; i < BLOCK_LENGTH; ++i) v.MU_PARM[size_t(i)] = char(i * 7);  // every byte value kind
    v.SEL = "DATA ENTRY BY DEFAULT";
    v.NXT = "ARDRECV";
    v.DATADRV = "D:\\DATA\\";
    v.FF_CODE = std::string(1, '\0');
    // The length is given because the text holds a zero byte: without it the string would end
    // there, after 29 of its 37 bytes.
    v.PROG_COM_VAR = std::string("with \"quotes\", \r\n and a zero \0 inside", 37);
    v.PBINST = 1;
    v.RB4_SEG = -2;
    v.CURSOR_STOP = 13;
    v.OTHERS.push_back({false, "MENU.PATH$", "C:\\ORVAN\\MENU", 0});
    v.OTHERS.push_back({true, "LAST.MODULE", "", -32768});
    v.OTHERS.push_back({false, "EMPTY$", "", 0});
    return v;
}

void expect_same(const SharedVars& a, const SharedVars& b) {
    EXPECT_EQ(a.MU_PARM, b.MU_PARM);
    // The table of shared variables drives the comparison: an entry points to either a text or a
    // number member, and the test of v.text picks which pointer may be followed. A variable added
    // to the table is compared without a change here.
    for (const SharedVarRef& v : shared_variable_table()) {
        if (v.text) EXPECT_EQ(a.*v.text, b.*v.text) << v.name;
        else EXPECT_EQ(a.*v.number, b.*v.number) << v.name;
    }
    ASSERT_EQ(a.OTHERS.size(), b.OTHERS.size());
    for (size_t i = 0; i < a.OTHERS.size(); ++i) {
        EXPECT_EQ(a.OTHERS[i].name, b.OTHERS[i].name);
        EXPECT_EQ(a.OTHERS[i].number, b.OTHERS[i].number);
        EXPECT_EQ(a.OTHERS[i].text, b.OTHERS[i].text);
        EXPECT_EQ(a.OTHERS[i].value, b.OTHERS[i].value);
    }
}

}  // namespace

TEST(BlockFields, BytesAndWordsAreStoredInPlace) {
    std::string b = block_of(' ');
    set_block_byte(b, 1, 255);
    // Positions count from 1, so the word at 183 lies at string indexes 182 and 183; -2 is FFFE in
    // two's complement.
    set_block_word(b, 183, int16_t(-2));
    EXPECT_EQ(block_byte(b, 1), 255);
    EXPECT_EQ(block_byte(b, 183), 0xFE);  // low byte first
    EXPECT_EQ(block_byte(b, 184), 0xFF);
    EXPECT_EQ(block_word(b, 183), -2);
    set_block_word(b, 183, 0x1234);
    EXPECT_EQ(b.substr(182, 2), "\x34\x12");
    EXPECT_EQ(b.size(), size_t(BLOCK_LENGTH));
}

TEST(BlockFields, TextWritesNeverChangeTheLength) {
    std::string b = block_of(' ');
    // Bytes 383 and 384 are the last two, so the C is dropped and the block does not grow.
    set_block_text(b, 383, "ABC");
    EXPECT_EQ(b.substr(382), "AB");
    set_block_text(b, 385, "X");  // beyond the block: nothing
    set_block_text(b, 0, "X");
    // Only the low byte 0x42, a B, lands on byte 384, and it replaces the B already there; that is
    // why the text still reads AB below.
    set_block_word(b, 384, 0x4142);  // half of it fits
    EXPECT_EQ(b.size(), size_t(BLOCK_LENGTH));
    EXPECT_EQ(b.substr(382), "AB");
    EXPECT_EQ(block_byte(b, 0), 0);
    EXPECT_EQ(block_byte(b, 385), 0);
    EXPECT_EQ(block_text(b, 383, 5), "AB");
}

TEST(HandOverRecord, EveryVariableComesBackAsItWas) {
    SharedVars sent = sample_vars();
    SharedVars got;
    ASSERT_TRUE(decode_record(encode_record(sent), got));
    expect_same(sent, got);
}

TEST(HandOverRecord, AnEmptyRecordStillCarriesAFullBlock) {
    SharedVars empty;
    empty.MU_PARM = block_of('\0');
    SharedVars got;
    // A variable that is empty in the record must overwrite what the receiver held, not be
    // skipped.
    got.SEL = "left alone";
    ASSERT_TRUE(decode_record(encode_record(empty), got));
    EXPECT_EQ(got.SEL, "");
    EXPECT_EQ(got.MU_PARM.size(), size_t(BLOCK_LENGTH));
}

TEST(HandOverRecord, EveryTruncationIsRejectedAndLeavesTheVariablesAlone) {
    std::string bytes = encode_record(sample_vars());
    SharedVars before;
    before.SEL = "mine";
    for (size_t n = 0; n < bytes.size(); ++n) {
        SharedVars got = before;
        ASSERT_FALSE(decode_record(bytes.substr(0, n), got)) << "cut at " << n;
        EXPECT_EQ(got.SEL, "mine");
        EXPECT_TRUE(got.MU_PARM.empty());
    }
}

TEST(HandOverRecord, DamageAnywhereIsRejected) {
    std::string bytes = encode_record(sample_vars());
    SharedVars got;
    EXPECT_FALSE(decode_record(bytes + "x", got));                   // bytes after its end
    for (size_t at = 0; at < bytes.size(); at += 17) {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x20);
        EXPECT_FALSE(decode_record(damaged, got)) << "byte " << at;
    }
    EXPECT_FALSE(decode_record("", got));
    EXPECT_FALSE(decode_record(std::string(400, '\0'), got));
}

TEST(HandOverRecord, ABlockOfAnotherLengthIsRejected) {
    // The encoder writes a block of whatever length it gets; the decoder is the one that insists
    // on 384, here tried one byte to either side as well.
    for (int length : {0, 383, 385, 1000}) {
        SharedVars v = sample_vars();
        v.MU_PARM.assign(size_t(length), 'X');
        SharedVars got;
        EXPECT_FALSE(decode_record(encode_record(v), got)) << length;
    }
}

TEST(HandOverRecord, AKnownNameOfTheWrongKindIsRejected) {
    SharedVars v = sample_vars();
    // The first field marks the entry as a number, while SEL$ is a known text variable, so the
    // decoder has to turn the whole record down.
    v.OTHERS = {{true, "SEL$", "", 5}};  // SEL$ as an integer
    SharedVars got;
    EXPECT_FALSE(decode_record(encode_record(v), got));
}
