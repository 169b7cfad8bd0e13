#include "common/datafile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/basic.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/rtext.h"
#include "common/runerror.h"
#include "common/startup.h"
#include "disklib/fileserv.h"
#include "pc/program.h"

namespace orvan {

const std::array<FileTableEntry, 1> FILE_TABLE{{{"ORVAN.DAT", SYSTEM_RECORD_LENGTH}}};
const std::string MODULE_CODES = "CL QX PB MB AR TH PR AP GL JT MO JE CB xx QP ";
const std::string SCRAMBLE_FLAGS = "NNYYNYYYNYNNYYNNNNNNNNNY";

DataAccess data;

namespace {

constexpr int SUM_FROM = 10;  // the checksum covers bytes 10-320
constexpr int PRESENT_AT = 10, PRESENT_WIDTH = 19;
constexpr int MARK_AT = 141, MARKS = 15;
constexpr int SLOT_AT = 10, SLOT_WIDTH = 8, SLOTS = 38;

const std::string DELETED(SYSTEM_RECORD_LENGTH, '\0');
constexpr int16_t FIELD_OVERFLOW = 50;

// The buffer as the field views see it: a buffer shorter than the layout (a file attached with
// shorter records) cannot hold the fields.
std::string& fields() {
    std::string& b = REC_BUF();
    if (b.size() < size_t(SYSTEM_RECORD_LENGTH)) raise_error(FIELD_OVERFLOW);
    return b;
}

bool op_scrambles(int16_t op) { return op >= 0 && op < int16_t(SCRAMBLE_FLAGS.size()) && SCRAMBLE_FLAGS[size_t(op)] == 'Y'; }

// The seconds of the time of day (the last two digits of the clock text).
int clock_seconds() {
    pc::Regs r;
    r.ax = 0x2C00;
    pc::intr(0x21, r);
    return r.dh();
}

std::string full_name() { return shared.DATADRV + lib.FILE_NAME; }

// NET.LOCK with the lock flag, MU, the extension's words and FILE.NAME$; a refusal is error 249.
void net_lock(int16_t flag) {
    lib.RC = 0;
    NET_LOCK(flag, lib.MU, data.LOCK_WORD, data.NET_REC_NAME, lib.FILE_NAME, lib.RC);
    if (lib.RC != 0) raise_error(err::NETWORK_LOCK);
}

void net_unlock() { NET_UNLOCK(lib.MU, data.LOCK_WORD, lib.FILE_NAME, data.NET_REC_NAME, data.UNLOCK_WORD); }

// The records are addressed by number: record 0 (no record is current, as after opening an empty
// file) is a bad record number, not the run time's "record after the last one used".
int32_t addressable(int32_t record) {
    if (record < 1) raise_error(err::BAD_RECORD_NUMBER);
    return record;
}

void count() { data.REC_COUNT = LOF(data.FILE_NO) / data.REC_LEN; }

// Read: when RC is 0, record REC.NO into the buffer and its image.
void read_record() {
    if (lib.RC != 0) return;
    GET(data.FILE_NO, addressable(data.REC_NO));
    data.REC_IMAGE = REC_BUF();
}

void write_record() {
    PUT(data.FILE_NO, addressable(data.REC_NO));
    data.REC_IMAGE = REC_BUF();
}

// Whether the record was changed on disk since it was read or written: RC 0, or 80 with the
// buffer holding the record now on disk.
void change_check() {
    if (lib.MU == 0) {
        lib.RC = 0;
        return;
    }
    data.REC_HOLD = REC_BUF();
    GET(data.FILE_NO, addressable(data.REC_NO));
    if (REC_BUF() == data.REC_IMAGE) {
        lib.RC = 0;
        REC_BUF() = data.REC_HOLD;
    } else {
        lib.RC = RC_CHANGED;
    }
    data.REC_HOLD.clear();
}

void OPEN_FILE() {
    net_lock(FALSE);
    int16_t number = 1;
    FILE_FREENUM(number, lib.RC);
    if (lib.RC != 0) raise_error(err::NO_FILE_NUMBER);
    data.FILE_NO = number;
    OPEN(FileMode::random, data.FILE_NO, full_name(), data.REC_LEN);
    if (lib.MU == 1) {
        std::string name = full_name() + '\0';
        NET_OPENED(name, lib.RC);
    }
    REC_BUF().assign(size_t(data.REC_LEN), ' ');
    count();
    data.REC_NO = data.REC_COUNT;
    lib.RC = 0;
}

void CLOSE_FILE() {
    net_lock(FALSE);
    if (data.FILE_NO == 0) {
        lib.RC = 0;
        return;
    }
    data.CLOSED_BUF = REC_BUF();  // the fields keep showing the last record
    CLOSE(data.FILE_NO);
    data.FILE_NO = 0;             // the run time's table of file numbers is free again
}

void NEXT_RECORD() {
    data.REC_NO = data.CUR_REC;
    net_lock(TRUE);
    count();
    if (data.REC_COUNT > data.REC_NO) {
        ++data.REC_NO;
        lib.RC = 0;
    } else {
        lib.RC = RC_NO_RECORD;
    }
    read_record();
}

void PREV_RECORD() {
    data.REC_NO = data.CUR_REC;
    net_lock(TRUE);
    if (data.REC_NO > 1) {
        --data.REC_NO;
        lib.RC = 0;
    } else {
        lib.RC = RC_NO_RECORD;
    }
    read_record();
}

void FIRST_RECORD() {
    net_lock(TRUE);
    data.REC_NO = 1;
    lib.RC = 0;
    read_record();
    while (is_deleted_record(REC_BUF()) && lib.RC == 0) {
        data.CUR_REC = data.REC_NO;
        NEXT_RECORD();
    }
}

void LAST_RECORD() {
    net_lock(TRUE);
    count();
    data.REC_NO = data.REC_COUNT;
    if (data.REC_NO == 0) {
        lib.RC = RC_NO_RECORD;
    } else {
        lib.RC = 0;
        GET(data.FILE_NO, data.REC_NO);
        while (is_deleted_record(REC_BUF()) && lib.RC == 0) {
            --data.REC_NO;
            if (data.REC_NO > 0)
                GET(data.FILE_NO, data.REC_NO);
            else
                lib.RC = RC_NO_RECORD;
        }
    }
    read_record();
}

void APPEND_RECORD() {
    data.REC_HOLD = REC_BUF();
    LAST_RECORD();
    data.REC_NO = lib.RC == RC_NO_RECORD ? 1 : data.REC_NO + 1;
    REC_BUF() = data.REC_HOLD;
    data.REC_HOLD.clear();
    net_lock(FALSE);
    write_record();
    lib.RC = 0;
}

void UPDATE_RECORD() {
    data.REC_NO = data.CUR_REC;
    net_lock(FALSE);
    change_check();
    if (lib.RC != 0) return;
    write_record();
}

void DELETE_RECORD() {
    data.REC_NO = data.CUR_REC;
    net_lock(FALSE);
    change_check();
    if (lib.RC != 0) return;
    REC_BUF() = DELETED;
    write_record();
}

void READ_KEY() {
    net_lock(TRUE);
    lib.RC = 0;
    read_record();
}

void CREATE_FILE() {
    net_lock(FALSE);
    OPEN_FILE();
    CLOSE_FILE();
    KILL(full_name());
    OPEN_FILE();
    REC_BUF() = DELETED;
    data.REC_NO = 1;
    write_record();
    REC_BUF().assign(size_t(data.REC_LEN), ' ');
}

void LOG_NAME() {
    data.LOG_LIST += LSET(lib.FILE_NAME, 9);
    if (lib.MU == 0) return;
    NET_RECNAME(lib.FILE_NAME, data.NET_REC_NAME);
    NET_LOGREC(data.NET_REC_NAME, lib.RC);
    if (lib.RC != 0) raise_error(err::NETWORK_LOCK);
}

void ATTACH_FILE() {
    data.FILE_NO = data.ATTACH_NO;
    lib.RC = 0;
    lib.FILE_OP = OP_OPEN;
}

void carry_out(int16_t op) {
    switch (op) {
    case OP_OPEN: return OPEN_FILE();
    case OP_CLOSE: return CLOSE_FILE();
    case OP_APPEND: return APPEND_RECORD();
    case OP_UPDATE: return UPDATE_RECORD();
    case OP_DELETE: return DELETE_RECORD();
    case OP_READKEY: return READ_KEY();
    case OP_NEXT: return NEXT_RECORD();
    case OP_PREV: return PREV_RECORD();
    case OP_FIRST: return FIRST_RECORD();
    case OP_LAST: return LAST_RECORD();
    case OP_CREATE: return CREATE_FILE();
    case OP_LOGNAME: return LOG_NAME();
    case OP_ATTACH: return ATTACH_FILE();
    default: raise_error(err::BAD_FILE_OPERATION);
    }
}

// The record number of a module code, 0 when the code has a blank or is not in the text.
int32_t module_record(const std::string& key) {
    if (key.find(' ') != std::string::npos) return 0;
    int at = INSTR(MODULE_CODES, key);
    return at == 0 ? 0 : (at / 3) + 1;
}

}  // namespace

std::string& REC_BUF() { return data.FILE_NO > 0 ? FIELD(data.FILE_NO) : data.CLOSED_BUF; }

void FILE_ACCESS() {
    bool scrambles = op_scrambles(lib.FILE_OP);
    if (scrambles) scramble_record(REC_BUF(), scramble_key(clock_seconds()));
    if (lib.FILE_OP == OP_READKEY) {
        int32_t record = module_record(data.FILE_KEY);
        if (record == 0) raise_error(err::NO_FILE_NUMBER);
        data.REC_NO = record;
    }
    lib.FILE_NAME = FILE_TABLE[0].name;
    data.REC_LEN = FILE_TABLE[0].record_length;
    std::string unused;
    FILE_PREPARE(lib.FILE_NAME, unused, lib.OP_ID);

    // A failed operation still gives back the network lock it took, so that another workstation
    // is not kept waiting while this program reports the error.
    try {
        carry_out(lib.FILE_OP);
    } catch (...) {
        net_unlock();
        throw;
    }
    net_unlock();

    data.REC_IMAGE = REC_BUF();
    data.CUR_REC = data.REC_NO;
    if (scrambles && !unscramble_record(REC_BUF())) raise_error(err::DEVICE_IO);
}

uint8_t KEY_BYTE() { return uint8_t(fields()[0]); }
double REC_SUM() { return stored_sum(fields()); }
std::string MOD_PRESENT() { return fields().substr(PRESENT_AT - 1, PRESENT_WIDTH); }
void set_MOD_PRESENT(const std::string& text) { fields().replace(PRESENT_AT - 1, PRESENT_WIDTH, LSET(text, PRESENT_WIDTH)); }

int MOD_MARK(int n) {
    if (n < 1 || n > MARKS) raise_error(err::ILLEGAL_FUNCTION);
    return uint8_t(fields()[size_t(MARK_AT - 2 + n)]);
}

void set_MOD_MARK(int n, int code) {
    if (n < 1 || n > MARKS) raise_error(err::ILLEGAL_FUNCTION);
    fields()[size_t(MARK_AT - 2 + n)] = char(code);
}

std::string REC_SLOT(int n) {
    if (n < 1 || n > SLOTS) raise_error(err::ILLEGAL_FUNCTION);
    return fields().substr(size_t(SLOT_AT - 1 + SLOT_WIDTH * (n - 1)), SLOT_WIDTH);
}

void set_REC_SLOT(int n, const std::string& text) {
    if (n < 1 || n > SLOTS) raise_error(err::ILLEGAL_FUNCTION);
    fields().replace(size_t(SLOT_AT - 1 + SLOT_WIDTH * (n - 1)), SLOT_WIDTH, LSET(text, SLOT_WIDTH));
}

namespace {

// XOR and sum eight bytes at a time: every operation that scrambles does both twice.
void xor_bytes(uint8_t* bytes, size_t n, uint8_t key) {
    const uint64_t k = key * 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        w ^= k;
        std::memcpy(bytes + i, &w, 8);
    }
    for (; i < n; ++i) bytes[i] ^= key;
}

uint32_t sum_bytes(const uint8_t* bytes, size_t n) {
    // four 16-bit lanes take two bytes of each word; 1024 bytes fill a lane at most to 65280
    constexpr uint64_t LOW = 0x00FF00FF00FF00FFull;
    uint32_t sum = 0;
    size_t i = 0;
    while (i + 8 <= n) {
        uint64_t lanes = 0;
        for (size_t end = std::min(n, i + 1024); i + 8 <= end; i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            lanes += (w & LOW) + ((w >> 8) & LOW);
        }
        sum += uint32_t((lanes & 0xFFFF) + (lanes >> 16 & 0xFFFF) + (lanes >> 32 & 0xFFFF) + (lanes >> 48));
    }
    for (; i < n; ++i) sum += bytes[i];
    return sum;
}

}  // namespace

void REC_XOR(std::string& record, int start) {
    if (start < 2 || size_t(start) > record.size()) raise_error(err::ILLEGAL_FUNCTION);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(record.data());
    xor_bytes(bytes + start - 1, record.size() - size_t(start - 1), bytes[0]);
}

double record_checksum(const std::string& record) {
    if (record.size() < SUM_FROM) return 0;
    return double(sum_bytes(reinterpret_cast<const uint8_t*>(record.data()) + SUM_FROM - 1, record.size() - (SUM_FROM - 1)));
}

double stored_sum(const std::string& record) {
    uint64_t bits = 0;
    for (size_t i = 8; i >= 1; --i) bits = bits << 8 | (i < record.size() ? uint8_t(record[i]) : 0);
    return std::bit_cast<double>(bits);
}

void store_sum(std::string& record, double sum) {
    uint64_t bits = std::bit_cast<uint64_t>(sum);
    for (int i = 0; i < 8; ++i, bits >>= 8) record[size_t(1 + i)] = char(bits & 0xFF);
}

uint8_t scramble_key(int seconds) {
    // one draw of a small linear congruential generator seeded with the seconds
    uint32_t state = uint32_t(seconds) * 2654435761u + 0x9E3779B9u;
    state = state * 1103515245u + 12345u;
    return uint8_t(1 + (state >> 16) % 255);
}

void scramble_record(std::string& record, uint8_t key) {
    record.resize(SYSTEM_RECORD_LENGTH, ' ');
    record[0] = char(key);
    store_sum(record, record_checksum(record));
    REC_XOR(record, 2);
}

bool unscramble_record(std::string& record) {
    REC_XOR(record, 2);
    double sum = stored_sum(record);
    return sum == record_checksum(record) || sum == SUM_BYPASS;
}

bool is_deleted_record(const std::string& record) { return record == DELETED; }

}  // namespace orvan
