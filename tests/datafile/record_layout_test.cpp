// ORVAN.DAT byte by byte: a system record laid out by hand (the key in byte 1, the checksum as an
// 8-byte real in bytes 2-9, every byte from 2 on XORed with the key) read through FILE_ACCESS,
// and a record FILE_ACCESS writes compared with the same layout. The other tests write and read
// through the access's own scrambling, which would agree with itself on a wrong layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/datafile.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "tests/datafile/datafile_fixture.h"

namespace {

using namespace orvan;
using datafile_test::DataFileTest;
using datafile_test::error_of;

// Bytes 10-320 of the system record of a folder with PB, AP and GL installed: "1000011000" in
// bytes 10-19, the marks 1, 6 and 7 in bytes 141, 146 and 147, blanks everywhere else.
std::string installed_body() {
    std::string r(SYSTEM_RECORD_LENGTH, ' ');
    r.replace(9, 10, "1000011000");
    r[140] = 1;
    r[145] = 6;
    r[146] = 7;
    return r.substr(9);
}

// The sum of those bytes, 10033, as an IEEE 8-byte real: lowest byte first, and the other way round.
using Real = uint8_t[8];
const Real SUM_10033 = {0x00, 0x00, 0x00, 0x00, 0x80, 0x98, 0xC3, 0x40};
const Real SUM_10033_HIGHEST_FIRST = {0x40, 0xC3, 0x98, 0x80, 0x00, 0x00, 0x00, 0x00};

// The record as it lies on disk: the key, then the sum and the body XORed with it.
std::string on_disk(uint8_t key, const Real& sum) {
    std::string record(1, char(key));
    for (uint8_t b : sum) record += char(b ^ key);
    for (char c : installed_body()) record += char(uint8_t(c) ^ key);
    return record;
}

class RecordLayout : public DataFileTest {
protected:
    // OP.READKEY of the system record; the run-time error it raised, 0 when none.
    int read_system_record() {
        access(OP_OPEN);
        data.FILE_KEY = "CL";
        lib.FILE_OP = OP_READKEY;
        return error_of([] { FILE_ACCESS(); });
    }
};

TEST_F(RecordLayout, ARecordLaidOutByHandReadsBack) {
    ASSERT_EQ(on_disk(0x5A, SUM_10033).size(), size_t(SYSTEM_RECORD_LENGTH));
    write_disk({on_disk(0x5A, SUM_10033)});
    ASSERT_EQ(read_system_record(), 0);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(REC_BUF().substr(9), installed_body());
    EXPECT_EQ(REC_SUM(), 10033.0);
    EXPECT_EQ(MOD_PRESENT(), "1000011000         ");
    EXPECT_EQ(MOD_MARK(1), 1);
    EXPECT_EQ(MOD_MARK(6), 6);
    EXPECT_EQ(MOD_MARK(7), 7);
    EXPECT_EQ(MOD_MARK(2), ' ');
}

TEST_F(RecordLayout, AChecksumInTheOtherByteOrderFailsItsCheck) {
    write_disk({on_disk(0x5A, SUM_10033_HIGHEST_FIRST)});
    EXPECT_EQ(read_system_record(), err::DEVICE_IO);
}

TEST_F(RecordLayout, AWrittenRecordHasTheLayoutByteByByte) {
    access(OP_OPEN);
    set_MOD_PRESENT("1000011000");
    set_MOD_MARK(1, 1);
    set_MOD_MARK(6, 6);
    set_MOD_MARK(7, 7);
    access(OP_APPEND);
    std::string written = disk_record(1);
    ASSERT_EQ(written.size(), size_t(SYSTEM_RECORD_LENGTH)) << "one record on disk";
    uint8_t key = uint8_t(written[0]);
    EXPECT_NE(key, 0);
    EXPECT_EQ(written, on_disk(key, SUM_10033));
}

}  // namespace
