// The scrambling of system-file records, on its own: key, checksum, XOR and the bypass value.
#include <gtest/gtest.h>

#include <set>

#include "common/datafile.h"
#include "common/runerror.h"
#include "tests/datafile/datafile_fixture.h"

namespace {

using namespace orvan;
using datafile_test::error_of;
using datafile_test::record_of;

// Each comparison starts at offset 9, since scrambling fills bytes 1-9 with the key and the sum.
// The sum found after unscrambling must be that of the plain text, not of the scrambled bytes.
TEST(Scrambling, RoundTripGivesTheRecordBackWhateverTheKey) {
    std::string plain = record_of("The quick brown fox \x01\x80\xFF");
    for (int key : {1, 0x20, 0x7F, 0xFF}) {
        std::string r = plain;
        scramble_record(r, uint8_t(key));
        EXPECT_EQ(uint8_t(r[0]), key);
        EXPECT_NE(r.substr(9), plain.substr(9)) << "key " << key;
        ASSERT_TRUE(unscramble_record(r)) << "key " << key;
        EXPECT_EQ(r.substr(9), plain.substr(9));
        EXPECT_EQ(stored_sum(r), record_checksum(plain));
    }
}

// Bytes count as unsigned: 200 + 55 is 255, where signed chars would give -56 + 55 = -1. A full
// record has 320 - 9 = 311 bytes that count, and a text of 9 bytes sums to 0.
TEST(Scrambling, ChecksumIsTheSumOfBytesTenToTheEnd) {
    std::string r(SYSTEM_RECORD_LENGTH, '\0');
    for (size_t i = 0; i < 9; ++i) r[i] = char(0xFF);  // bytes 1-9 do not count
    r[9] = char(200);
    r[319] = char(55);
    EXPECT_EQ(record_checksum(r), 255.0);
    EXPECT_EQ(record_checksum(std::string(SYSTEM_RECORD_LENGTH, char(0xFF))), 311.0 * 255);
    for (size_t length : {9u, 10u, 17u, 1033u, 5000u})  // other lengths add up the same way
        EXPECT_EQ(record_checksum(std::string(length, char(0xFF))), double(length - 9) * 255) << length;
}

TEST(Scrambling, AChangedByteFailsTheCheckUnlessTheBypassValueIsStored) {
    std::string r = record_of("ledger");
    scramble_record(r, 0x5A);
    // XOR carries a flipped bit straight through to the plain byte, so the sum is off by exactly
    // 1.
    r[199] ^= 0x01;
    std::string failing = r;
    EXPECT_FALSE(unscramble_record(failing));

    // Built by hand, because scramble_record would store the true sum. The bypass value goes in
    // before REC_XOR, which must cover the sum as well as the body.
    std::string bypassed = record_of("ledger");
    bypassed[0] = char(0x5A);
    store_sum(bypassed, SUM_BYPASS);
    REC_XOR(bypassed, 2);
    bypassed[199] ^= 0x01;
    EXPECT_TRUE(unscramble_record(bypassed));
}

TEST(Scrambling, ADeletedRecordReadsBackUnchanged) {
    std::string zeros(SYSTEM_RECORD_LENGTH, '\0');
    std::string r = zeros;
    EXPECT_TRUE(unscramble_record(r));
    // Here the whole record is compared, so a change to the key or sum bytes would show too.
    EXPECT_EQ(r, zeros);
    EXPECT_TRUE(is_deleted_record(r));
}

TEST(Scrambling, KeysAreNeverZeroAndTheSameWithinOneSecond) {
    std::set<int> keys;
    for (int s = 0; s < 60; ++s) {
        uint8_t k = scramble_key(s);
        // XOR with zero would leave the record readable on disk.
        EXPECT_NE(k, 0) << "second " << s;
        EXPECT_EQ(k, scramble_key(s));
        keys.insert(k);
    }
    EXPECT_GT(keys.size(), 30u);  // the key changes with the clock
}

TEST(Scrambling, RecXorRefusesAStartOutsideTheText) {
    std::string r = "abc";
    EXPECT_EQ(error_of([&] { REC_XOR(r, 1); }), err::ILLEGAL_FUNCTION);
    // Positions count from 1 and the first byte is the key, so in a text of three only 2 and 3 can
    // be starts.
    EXPECT_EQ(error_of([&] { REC_XOR(r, 4); }), err::ILLEGAL_FUNCTION);
    REC_XOR(r, 3);
    EXPECT_EQ(r, std::string("ab") + char('c' ^ 'a'));
}

}  // namespace
