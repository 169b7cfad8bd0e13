// Every device code DOS can hand int 24h, through each service's handler: a DOS in front of the
// PC's own that meets a device error with the code chosen for the next call, asks int 24h what to
// do, and acts on the answer as DOS does (fail: carry and error 83; ignore: the call succeeds).
// It can also refuse a call with error code 0, which the PC's DOS never gives.
#include <string>
#include <vector>

#include "disklib/fileserv.h"
#include "tests/fileserv/fileserv_fixture.h"

using namespace orvan;
using namespace fileserv_test;

namespace {

constexpr uint8_t PC_DOS = 0x60;  // the vector that reaches the PC's own DOS
constexpr int16_t FAIL_ON_INT24 = RC_DOS + 83;

struct Trouble {
    int device = -1;         // the device code of the next call, -1 none
    bool refuse_zero = false;  // refuse the next call with code 0
    std::vector<int> answers;  // what int 24h answered
};
Trouble trouble;

void troubled_dos(pc::Regs& r) {
    bool service_call = r.ah() != 0x25 && r.ah() != 0x35 && r.ah() != 0x1A;
    if (service_call && trouble.refuse_zero) {
        trouble.refuse_zero = false;
        return r.fail(0);
    }
    if (service_call && trouble.device >= 0) {
        pc::Regs err;
        err.ax = 0x1A00;  // a disk, in the data area, every answer allowed
        err.di = uint16_t(trouble.device);
        trouble.device = -1;
        pc::intr(0x24, err);
        trouble.answers.push_back(err.al());
        if (err.al() != 0) return r.fail(83);
        r.ok();
        r.ax = r.cx;  // ignored: as if every byte had gone
        return;
    }
    pc::intr(PC_DOS, r);
}

class DeviceCodes : public FileservTest {
protected:
    void SetUp() override {
        FileservTest::SetUp();
        pc::machine().mem.set_vector(PC_DOS, pc::machine().mem.vector(0x21));
        pc::machine().mem.set_vector(0x21, pc::host_address(troubled_dos));
        trouble = {};
        m.write("C:\\DATA.BIN", "0123456789");
    }
};

int16_t open_there(int16_t& handle) {
    std::string name = std::string("C:\\DATA.BIN") + '\0';
    int16_t mode = 2, access = 2, attribute = 0, result = -1;
    FILE_OPEN(mode, name, access, attribute, handle, result);
    return result;
}

}  // namespace

TEST_F(DeviceCodes, EachServiceGivesTheDeviceCodeItsHandlerRecorded) {
    const std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15};
    for (int code : codes) {
        SCOPED_TRACE("device code " + std::to_string(code));
        int16_t expected_counting = int16_t(code == 0 ? RC_WRITE_PROTECTED : code);
        int16_t expected_not_counting = int16_t(code == 0 ? FAIL_ON_INT24 : code);

        int16_t handle = 0;
        trouble.device = code;
        EXPECT_EQ(open_there(handle), expected_counting) << "FILE.OPEN";
        ASSERT_EQ(open_there(handle), 0);

        int16_t operation = 0, segment = -1, offset = int16_t(dataseg::TRANSFER), count = 4, result = -1;
        int32_t position = 0;
        trouble.device = code;
        FILE_IO(handle, operation, position, segment, offset, count, result);
        EXPECT_EQ(result, expected_counting) << "FILE.IO";
        EXPECT_EQ(count, 4) << "FILE.IO keeps the count";
        EXPECT_EQ(trouble.answers.back(), 0) << "FILE.IO's handler ignores";

        int16_t interrupt = 33, es = -1, si = 0, di = 0, ah = 0x3E, al = 0, bh = 0, bl = int8_t(handle), ch = 0,
                cl = 0, dh = 0, dl = 0;
        trouble.device = code;
        INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
        EXPECT_EQ(result, expected_counting) << "INT.CALL";
        EXPECT_EQ(trouble.answers.back(), 3) << "INT.CALL's handler fails";
        INT_CALL(result, interrupt, es, si, di, ah, al, bh, bl, ch, cl, dh, dl);
        ASSERT_EQ(result, 0) << "closed";

        std::string name = std::string("C:\\DATA.BIN") + '\0';
        trouble.device = code;
        FILE_DELETE(name, result);
        EXPECT_EQ(result, expected_not_counting) << "FILE.DELETE";
        trouble.device = code;
        PATH_EXISTS(name, result);
        EXPECT_EQ(result, expected_not_counting) << "PATH.EXISTS";
        std::string found(13, ' ');
        int16_t attribute = 0, find = 1;
        trouble.device = code;
        FILE_FIND(name, attribute, found, find, result);
        EXPECT_EQ(result, expected_not_counting) << "FILE.FIND";
        EXPECT_EQ(trouble.answers.back(), 3);
    }
    EXPECT_TRUE(m.exists("C:\\DATA.BIN")) << "every delete failed";
}

TEST_F(DeviceCodes, ATransferDosRefusesWithCodeZeroGives511) {
    int16_t handle = 0;
    ASSERT_EQ(open_there(handle), 0);
    int16_t operation = 0, segment = -1, offset = int16_t(dataseg::TRANSFER), count = 4, result = -1;
    int32_t position = 0;
    trouble.refuse_zero = true;
    FILE_IO(handle, operation, position, segment, offset, count, result);
    EXPECT_EQ(result, RC_IO_REFUSED);
    position = 3;
    trouble.refuse_zero = true;
    FILE_IO(handle, operation, position, segment, offset, count, result);
    EXPECT_EQ(result, RC_IO_REFUSED) << "the move, too";

    std::string name = std::string("C:\\NEW.DAT") + '\0';
    int16_t mode = 1, access = 0, attribute = 0, other = 0;
    trouble.refuse_zero = true;
    FILE_OPEN(mode, name, access, attribute, other, result);
    EXPECT_EQ(result, RC_DOS) << "elsewhere a refusal with code 0 is 256";
}
