// FILE.ACCESS operation by operation, in single-user mode, over ORVAN.DAT on a booted machine.
#include <gtest/gtest.h>

#include "common/datafile.h"
#include "common/files.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "tests/datafile/datafile_fixture.h"

namespace {

using namespace orvan;
using datafile_test::DataFileTest;
using datafile_test::error_of;
using datafile_test::record_of;
using datafile_test::scrambled;

// A deleted record in full, key and checksum bytes included, so tests compare it whole where live
// records are compared through body().
const std::string ZEROS(SYSTEM_RECORD_LENGTH, '\0');

// Record n of the test files: its number spelt out in bytes 10-320.
std::string numbered(int n) { return record_of("record " + std::to_string(n) + ";"); }

// Bytes 10-320: what the caller sees of a record (1-9 are key and checksum).
std::string body(const std::string& r) { return r.substr(9); }

class Access : public DataFileTest {
protected:
    // Records 1 to n on disk, scrambled with different keys; the numbers in zeros are deleted.
    void records(int n, std::initializer_list<int> zeros = {}) {
        std::vector<std::string> rs;
        for (int i = 1; i <= n; ++i) {
            bool deleted = std::find(zeros.begin(), zeros.end(), i) != zeros.end();
            // The key is i * 17, so record 1 gets 17 and record 15 gets 255. It must not come out
            // as 0, because scrambled() would then leave the record plain.
            rs.push_back(deleted ? ZEROS : scrambled(numbered(i), uint8_t(i * 17)));
        }
        write_disk(rs);
    }
    // The record on disk, unscrambled and checked.
    std::string plain_on_disk(int n) {
        // Works on a copy, so the file stays as it is. Beyond the last whole record disk_record()
        // gives "", so n must be a record that exists.
        std::string r = disk_record(n);
        EXPECT_TRUE(unscramble_record(r)) << "record " << n;
        return r;
    }
};

TEST_F(Access, ReadKeyReadsTheRecordOfEachModuleCode) {
    records(15);
    access(OP_OPEN);
    struct Case {
        const char* key;
        int record;
    } cases[] = {{"CL", 1}, {"QX", 2}, {"PB", 3}, {"GL", 9}, {"xx", 14}, {"QP", 15}, {"L", 1}, {"", 1}};
    // Keys shorter than two letters count too: "L" and "" both lead to record 1. Case matters,
    // since "xx" finds record 14 while "XX" is unknown in the next test.
    for (const Case& c : cases) {
        data.FILE_KEY = c.key;
        access(OP_READKEY);
        EXPECT_EQ(lib.RC, 0) << c.key;
        EXPECT_EQ(data.CUR_REC, c.record) << c.key;
        EXPECT_EQ(body(REC_BUF()), body(numbered(c.record))) << c.key;
    }
}

TEST_F(Access, ReadKeyWithAnUnknownKeyOrABlankRaises246AndReadsNothing) {
    records(3);
    access(OP_OPEN);
    // A good read first, so that a current record (3) and a filled buffer exist for the failing
    // calls to leave alone.
    data.FILE_KEY = "PB";
    access(OP_READKEY);
    for (const char* key : {"XX", "C L", " ", "CLQ"}) {
        // Taken anew for each key: the failed call before it left the buffer scrambled, and that
        // is what this call scrambles once more.
        std::string before = REC_BUF();
        lib.FILE_NAME = "BEFORE";
        data.FILE_KEY = key;
        lib.FILE_OP = OP_READKEY;
        EXPECT_EQ(error_of([] { FILE_ACCESS(); }), err::NO_FILE_NUMBER) << key;
        EXPECT_EQ(data.CUR_REC, 3) << key;
        EXPECT_EQ(lib.FILE_NAME, "BEFORE") << key;  // raised before the file table is read
        // the buffer stays as the call scrambled it
        std::string now = REC_BUF();
        // The buffer must differ, and one unscrambling of the copy must bring the earlier bytes
        // back. Together these show that the call scrambled exactly once and read nothing over it.
        EXPECT_NE(body(now), body(before)) << key;
        ASSERT_TRUE(unscramble_record(now));
        EXPECT_EQ(body(now), body(before)) << key;
    }
}

TEST_F(Access, OpeningAMissingFileCreatesItEmpty) {
    access(OP_OPEN);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_TRUE(testing_support::exists(host_file()));
    EXPECT_EQ(disk(), "");
    EXPECT_EQ(data.CUR_REC, 0);
    EXPECT_GT(data.FILE_NO, 0);
    EXPECT_EQ(REC_BUF(), std::string(SYSTEM_RECORD_LENGTH, ' '));

    // NEXT and LAST find nothing and leave the buffer as it was (bytes 1-9 aside)
    set_MOD_PRESENT("1010");
    // Taken after the field was set, so that the buffer holds something other than the blanks OPEN
    // left and a wrongly cleared buffer would show.
    std::string before = REC_BUF();
    access(OP_NEXT);
    EXPECT_EQ(lib.RC, RC_NO_RECORD);
    EXPECT_EQ(body(REC_BUF()), body(before));
    access(OP_LAST);
    EXPECT_EQ(lib.RC, RC_NO_RECORD);
    EXPECT_EQ(body(REC_BUF()), body(before));
    EXPECT_EQ(data.CUR_REC, 0);

    // the system record of an empty file reads as zero bytes
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(REC_BUF(), ZEROS);
    EXPECT_EQ(disk(), "");  // reading wrote nothing
}

TEST_F(Access, OpenMakesTheLastWholeRecordCurrent) {
    records(4);
    // 4 * 320 + 100 = 1380 bytes, which hold four whole records.
    std::string bytes = disk() + std::string(100, 'x');  // a partial last record does not count
    testing_support::write_file(host_file(), bytes);
    access(OP_OPEN);
    EXPECT_EQ(data.CUR_REC, 4);
    access(OP_NEXT);
    EXPECT_EQ(lib.RC, RC_NO_RECORD);
}

TEST_F(Access, LastSkipsDeletedRecordsAndAppendReusesThem) {
    records(5, {4, 5});
    access(OP_OPEN);
    // OPEN goes by the length of the file, not by content: record 5 is deleted and still becomes
    // current.
    EXPECT_EQ(data.CUR_REC, 5);
    access(OP_LAST);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(data.CUR_REC, 3);
    EXPECT_EQ(body(REC_BUF()), body(numbered(3)));

    REC_BUF() = record_of("appended");
    access(OP_APPEND);
    EXPECT_EQ(lib.RC, 0);
    // The new record goes behind the last live one, 3 + 1 = 4, over a deleted record. The file
    // therefore keeps its five records and does not grow.
    EXPECT_EQ(data.CUR_REC, 4);
    EXPECT_EQ(body(REC_BUF()), body(record_of("appended")));
    EXPECT_NE(body(disk_record(4)), body(record_of("appended")));  // scrambled on disk
    EXPECT_EQ(body(plain_on_disk(4)), body(record_of("appended")));
    EXPECT_EQ(disk_record(5), ZEROS);
    EXPECT_EQ(disk().size(), 5u * SYSTEM_RECORD_LENGTH);
}

TEST_F(Access, OnlyDeletedRecordsLeaveAZeroBufferAndAppendWritesRecordOne) {
    records(2, {1, 2});
    access(OP_OPEN);
    access(OP_LAST);
    EXPECT_EQ(lib.RC, RC_NO_RECORD);
    EXPECT_EQ(REC_BUF(), ZEROS);
    // The search backwards ran out of records, which leaves none current. The append below then
    // lands on 0 + 1 = 1.
    EXPECT_EQ(data.CUR_REC, 0);
    access(OP_FIRST);
    EXPECT_EQ(lib.RC, RC_NO_RECORD);
    EXPECT_EQ(REC_BUF(), ZEROS);

    REC_BUF() = record_of("first");
    access(OP_APPEND);
    EXPECT_EQ(data.CUR_REC, 1);
    EXPECT_EQ(body(plain_on_disk(1)), body(record_of("first")));
    EXPECT_EQ(disk_record(2), ZEROS);
}

TEST_F(Access, AppendToAnEmptyFileWritesRecordOne) {
    access(OP_OPEN);
    REC_BUF() = record_of("only");
    access(OP_APPEND);
    EXPECT_EQ(data.CUR_REC, 1);
    EXPECT_EQ(disk().size(), size_t(SYSTEM_RECORD_LENGTH));
    EXPECT_EQ(body(plain_on_disk(1)), body(record_of("only")));
}

TEST_F(Access, FirstSkipsDeletedRecordsAndNextAndPrevWalk) {
    records(4, {1, 3});
    access(OP_OPEN);
    access(OP_FIRST);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(data.CUR_REC, 2);
    EXPECT_EQ(body(REC_BUF()), body(numbered(2)));

    // Each step gives the operation, the return code and the record that must be current
    // afterwards. The walk starts at record 2, where FIRST stopped, and runs into both ends of the
    // file.
    struct Step {
        int16_t op;
        int16_t rc;
        int32_t record;
    } walk[] = {
        {OP_NEXT, 0, 3},             // NEXT and PREV do not skip deleted records
        {OP_NEXT, 0, 4},
        {OP_NEXT, RC_NO_RECORD, 4},  // the end: the record stays current
        {OP_PREV, 0, 3},
        {OP_PREV, 0, 2},
        {OP_PREV, 0, 1},
        {OP_PREV, RC_NO_RECORD, 1},
    };
    for (const Step& s : walk) {
        access(s.op);
        EXPECT_EQ(lib.RC, s.rc) << "to " << s.record;
        EXPECT_EQ(data.CUR_REC, s.record);
        // Deleted records 1 and 3 show as zero bytes. The check also holds for the two steps that
        // find nothing: the buffer still shows the record that stayed current.
        std::string expected = s.record == 1 || s.record == 3 ? ZEROS : numbered(s.record);
        EXPECT_EQ(body(REC_BUF()), body(expected)) << "at " << s.record;
    }
}

TEST_F(Access, UpdateRewritesTheCurrentRecordAndOnlyIt) {
    records(4);
    std::string before = disk();
    access(OP_OPEN);
    data.FILE_KEY = "PB";
    access(OP_READKEY);
    set_MOD_PRESENT("changed");
    // Kept before the update, because the write scrambles the record and gives it a new key and
    // checksum; only the body can be compared afterwards.
    std::string wanted = REC_BUF();
    access(OP_UPDATE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(body(REC_BUF()), body(wanted));
    EXPECT_EQ(body(plain_on_disk(3)), body(wanted));
    std::string after = disk();
    // Record 3 lies at offsets 640 to 959, (3 - 1) * 320 onwards. Everything before and behind it
    // must be the same byte for byte, keys included.
    EXPECT_EQ(after.substr(0, 640), before.substr(0, 640));
    EXPECT_EQ(after.substr(960), before.substr(960));
}

TEST_F(Access, UpdateWithNoCurrentRecordIsABadRecordNumber) {
    access(OP_OPEN);  // an empty file: no record is current
    lib.FILE_OP = OP_UPDATE;
    EXPECT_EQ(error_of([] { FILE_ACCESS(); }), err::BAD_RECORD_NUMBER);
    EXPECT_EQ(disk(), "");
}

TEST_F(Access, DeleteWritesZeroBytesUnscrambled) {
    records(3);
    access(OP_OPEN);
    data.FILE_KEY = "QX";
    access(OP_READKEY);
    access(OP_DELETE);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(disk_record(2), ZEROS);
    EXPECT_EQ(REC_BUF(), ZEROS);
    EXPECT_EQ(body(plain_on_disk(1)), body(numbered(1)));
    EXPECT_EQ(body(plain_on_disk(3)), body(numbered(3)));
}

TEST_F(Access, ARecordChangedOnDiskFailsItsChecksumWith57) {
    std::string r = scrambled(numbered(1), 0x33);
    // Changed after scrambling, so the stored checksum no longer fits. The flipped bit comes
    // through unscrambling in the same place.
    r[199] ^= 0x40;
    write_disk({r});
    access(OP_OPEN);
    data.FILE_KEY = "CL";
    lib.FILE_OP = OP_READKEY;
    EXPECT_EQ(error_of([] { FILE_ACCESS(); }), err::DEVICE_IO);
    // the unscrambled record stays in the buffer
    std::string expected = body(numbered(1));
    // The same byte as r[199] above: body() drops the first 9, and 199 - 9 = 190.
    expected[190] ^= 0x40;
    EXPECT_EQ(body(REC_BUF()), expected);
}

TEST_F(Access, TheBypassValueStandsForAnyChecksum) {
    std::string r = numbered(1);
    // Scrambled by hand to get the bypass value in: first the key in byte 1, then the sum into the
    // still plain record, and the XOR last.
    r[0] = char(0x33);
    store_sum(r, SUM_BYPASS);
    REC_XOR(r, 2);
    r[199] ^= 0x40;  // changed after the sum was written: still accepted
    write_disk({r});
    access(OP_OPEN);
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    EXPECT_EQ(lib.RC, 0);
    EXPECT_EQ(REC_SUM(), SUM_BYPASS);
}

TEST_F(Access, RejectedOperationCodesRaise252AndOnlyNineAndTwentyThreeScramble) {
    records(1);
    access(OP_OPEN);
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    std::string before = REC_BUF();
    for (int16_t op : {8, 9, 10, 11, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 29, -1}) {
        // Put back for every code, since 9 and 23 leave the buffer scrambled and the next code
        // would be compared with the wrong bytes.
        REC_BUF() = before;
        lib.FILE_OP = op;
        EXPECT_EQ(error_of([] { FILE_ACCESS(); }), err::BAD_FILE_OPERATION) << op;
        if (op == 9 || op == 23) {
            std::string now = REC_BUF();
            EXPECT_NE(body(now), body(before)) << op;
            ASSERT_TRUE(unscramble_record(now));
            EXPECT_EQ(body(now), body(before)) << op;
        } else {
            // Compared whole, bytes 1-9 included: these codes are refused before the buffer is
            // touched.
            EXPECT_EQ(REC_BUF(), before) << op;
        }
    }
    EXPECT_EQ(body(plain_on_disk(1)), body(numbered(1)));
}

TEST_F(Access, CreateReplacesTheFileWithOneZeroRecord) {
    records(3);
    access(OP_CREATE);
    EXPECT_EQ(disk(), ZEROS);
    EXPECT_GT(data.FILE_NO, 0);
    EXPECT_EQ(data.CUR_REC, 1);
    // CREATE writes zero bytes to disk but leaves blanks in the buffer; only the read below brings
    // the zero record in.
    EXPECT_EQ(REC_BUF(), std::string(SYSTEM_RECORD_LENGTH, ' '));
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    EXPECT_EQ(REC_BUF(), ZEROS);
}

TEST_F(Access, CloseFreesTheFileNumberAndKeepsTheFields) {
    records(1);
    access(OP_OPEN);
    // Saved because CLOSE sets FILE_NO to 0, and the number is still needed to ask whether it was
    // freed.
    int16_t number = data.FILE_NO;
    EXPECT_TRUE(file_is_open(number));
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    access(OP_CLOSE);
    EXPECT_EQ(data.FILE_NO, 0);
    EXPECT_FALSE(file_is_open(number));
    EXPECT_EQ(body(REC_BUF()), body(numbered(1)));
    access(OP_CLOSE);  // closing a closed file is no error
    EXPECT_EQ(lib.RC, 0);
}

TEST_F(Access, AttachAdoptsAFileNumberAndLaysTheFields) {
    records(2);
    OPEN(FileMode::random, 7, "C:\\DATA\\ORVAN.DAT", SYSTEM_RECORD_LENGTH);
    data.ATTACH_NO = 7;
    access(OP_ATTACH);
    EXPECT_EQ(data.FILE_NO, 7);
    // ATTACH does not leave its own code behind: FILE_OP reads as OP_OPEN after it.
    EXPECT_EQ(lib.FILE_OP, OP_OPEN);
    EXPECT_EQ(lib.RC, 0);
    data.FILE_KEY = "QX";
    access(OP_READKEY);
    EXPECT_EQ(body(REC_BUF()), body(numbered(2)));
    // The same object, not an equal copy: the access works directly in the buffer of file 7.
    EXPECT_EQ(&REC_BUF(), &FIELD(7));

    // a file of shorter records cannot hold the fields
    OPEN(FileMode::random, 8, "C:\\DATA\\SHORT.DAT", 128);
    data.ATTACH_NO = 8;
    access(OP_ATTACH);
    // The attach itself raises nothing; error 50, field overflow, comes with the first use of a
    // field. Even MOD_PRESENT fails, though its 19 bytes would fit into 128, so the fields stand
    // or fall together.
    EXPECT_EQ(error_of([] { MOD_PRESENT(); }), 50);
    EXPECT_EQ(error_of([] { set_MOD_MARK(15, 15); }), 50);
}

TEST_F(Access, TheFieldsLieOverTheBuffer) {
    access(OP_OPEN);
    set_MOD_PRESENT("1011");
    set_MOD_MARK(1, 1);
    set_MOD_MARK(15, 15);
    set_REC_SLOT(38, "SLOT38");
    const std::string& b = REC_BUF();
    // Offsets count from 0. MOD_PRESENT takes 19 bytes from 9, padded with blanks; mark n is the
    // single byte at 139 + n, so mark 15 is at 154; slot n starts at 9 + (n - 1) * 8, so slot 38
    // is at 305.
    EXPECT_EQ(b.substr(9, 19), "1011               ");
    EXPECT_EQ(b[140], '\x01');
    EXPECT_EQ(b[154], '\x0F');
    EXPECT_EQ(b.substr(305, 8), "SLOT38  ");
    EXPECT_EQ(MOD_PRESENT(), "1011               ");
    EXPECT_EQ(MOD_MARK(15), 15);
    // Slot 1 covers the first 8 bytes of MOD_PRESENT, so a write through one name shows through
    // the other.
    EXPECT_EQ(REC_SLOT(1), "1011    ");
    EXPECT_EQ(error_of([] { MOD_MARK(16); }), err::ILLEGAL_FUNCTION);
}

TEST_F(Access, LogNameListsTheFileWithoutTheNetworkInSingleUserMode) {
    access(OP_OPEN);
    access(OP_LOGNAME);
    access(OP_LOGNAME);
    // Each call adds the name to the end, with no separator and no test for a name already listed.
    EXPECT_EQ(data.LOG_LIST, "ORVAN.DATORVAN.DAT");
    for (const std::string& e : console->events) EXPECT_EQ(e.find("netware"), std::string::npos) << e;
}

TEST_F(Access, SingleUserLockCallsReachNoNetwork) {
    records(1);
    access(OP_OPEN);
    data.FILE_KEY = "CL";
    access(OP_READKEY);
    access(OP_UPDATE);
    access(OP_CLOSE);
    for (const std::string& e : console->events) EXPECT_EQ(e.find("netware"), std::string::npos) << e;
}

TEST_F(Access, ScrambledWritesReadBackWhateverTheClock) {
    access(OP_OPEN);
    for (int i = 1; i <= 5; ++i) {
        REC_BUF() = numbered(i);
        access(OP_APPEND);
    }
    // Checked only after all five appends, so a later append that damaged an earlier record would
    // show.
    for (int i = 1; i <= 5; ++i) {
        // Byte 1 holds the key. It may not be 0, the value a deleted record has there.
        EXPECT_NE(uint8_t(disk_record(i)[0]), 0);
        EXPECT_EQ(body(plain_on_disk(i)), body(numbered(i)));
    }
}

}  // namespace
