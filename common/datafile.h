// The data-file access: record-level access to the system file ORVAN.DAT of a data directory
// through one entry, FILE_ACCESS, driven by the operation code in lib.FILE_OP. It keeps the file
// and its current record between calls, scrambles every record on disk with a key byte and a
// checksum, checks in multi-user mode that nobody changed a record before it is rewritten, and
// brackets every operation with the network lock calls of the run-time extension.
//
// The caller sets lib.FILE_OP (and data.FILE_KEY for OP_READKEY; for a writing operation it fills
// the record buffer first), calls FILE_ACCESS and reads lib.RC and the buffer's fields. The file's
// full name is shared.DATADRV followed by the name in the file table.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace orvan {

constexpr int SYSTEM_RECORD_LENGTH = 320;

// The file table: every call reads its first entry afresh.
struct FileTableEntry {
    const char* name;
    int16_t record_length;
};
extern const std::array<FileTableEntry, 1> FILE_TABLE;

// The record number of each two-letter module code is its position in this text divided by 3,
// rounded down, plus 1: "CL" is record 1 (the system record), "QP" record 15.
extern const std::string MODULE_CODES;
// Character FILE_OP + 1 says whether an operation scrambles ("Y") or not.
extern const std::string SCRAMBLE_FLAGS;

// Results in lib.RC besides 0.
constexpr int16_t RC_NO_RECORD = 1;
constexpr int16_t RC_CHANGED = 80;

// The access's program-wide variables: the caller's inputs, the module state kept between calls
// and the working values of one call.
struct DataAccess {
    std::string FILE_KEY;                 // module code for OP_READKEY
    int16_t ATTACH_NO = 0;                // file number OP_ATTACH adopts
    std::string LOG_LIST;                 // the names OP_LOGNAME logged, 9 characters each

    int16_t FILE_NO = 0;                  // 0 while the file is closed
    int32_t CUR_REC = 0;
    std::string REC_IMAGE;                // the current record's raw bytes as last read or written

    int32_t REC_NO = 0;
    int32_t REC_COUNT = 0;
    std::string REC_HOLD;
    int16_t REC_LEN = SYSTEM_RECORD_LENGTH;

    // the run-time extension's words, passed on to its lock routines
    int16_t LOCK_WORD = 0, UNLOCK_WORD = 0;
    std::string NET_REC_NAME;

    // the record buffer while the file is closed; while it is open the buffer is the file's own
    std::string CLOSED_BUF = std::string(SYSTEM_RECORD_LENGTH, ' ');
};

extern DataAccess data;

// The one entry.
void FILE_ACCESS();

// REC_BUF: the 320 bytes of the record buffer of the open file (of data.CLOSED_BUF while closed).
std::string& REC_BUF();

// The field views of the buffer (positions from 1).
uint8_t KEY_BYTE();
double REC_SUM();
std::string MOD_PRESENT();                       // bytes 10-28
void set_MOD_PRESENT(const std::string& text);   // left-justified in the 19 bytes
int MOD_MARK(int n);                             // byte 140 + n, n = 1 to 15
void set_MOD_MARK(int n, int code);
std::string REC_SLOT(int n);                     // bytes 10 + 8(n-1) to 17 + 8(n-1), n = 1 to 38
void set_REC_SLOT(int n, const std::string& text);

// The scrambling of a 320-byte record, also for tools that write or read ORVAN.DAT directly.
// REC_XOR: the first byte of the text is the key, XORed into every byte from start (from 1) on.
void REC_XOR(std::string& record, int start);
// The checksum: the sum of the byte values of bytes 10-320.
double record_checksum(const std::string& record);
// The 8-byte real of bytes 2-9 (little-endian IEEE double).
double stored_sum(const std::string& record);
void store_sum(std::string& record, double sum);
// The fixed value accepted in bytes 2-9 in place of a matching checksum: -1, which no sum of bytes
// can be.
constexpr double SUM_BYPASS = -1.0;
// The key a record scrambled in second `seconds` of the clock gets: never 0, the same within one
// second.
uint8_t scramble_key(int seconds);
// Key byte, checksum and XOR, as a scrambling operation writes a record.
void scramble_record(std::string& record, uint8_t key);
// XOR back; false when the checksum fails and bytes 2-9 do not hold the bypass value.
bool unscramble_record(std::string& record);
// A deleted record: 320 zero bytes.
bool is_deleted_record(const std::string& record);

}  // namespace orvan
