// Run-time errors and the end of a program. A run-time error carries the number its kind of run
// time gives it; every one ends in the error trap of the program (common/errortrap.h). Ending a
// program unwinds to its main, so that nothing is left half-written.
#pragma once
#include <cstdint>

namespace orvan {

struct RunError {
    int16_t number;
};

struct ProgramEnd {
    int code;
};

// The numbers of the run time's errors that the kit raises or meets.
namespace err {
constexpr int16_t ILLEGAL_FUNCTION = 5;
constexpr int16_t NUMBER_OVERFLOW = 6;  // "OVERFLOW" is a macro of the C library
constexpr int16_t OUT_OF_MEMORY = 7;
constexpr int16_t SUBSCRIPT_OUT_OF_RANGE = 9;
constexpr int16_t DEVICE_TIMEOUT = 24;
constexpr int16_t DEVICE_FAULT = 25;
constexpr int16_t OUT_OF_PAPER = 27;
constexpr int16_t BAD_FILE_NUMBER = 52;
constexpr int16_t FILE_NOT_FOUND = 53;
constexpr int16_t BAD_FILE_MODE = 54;
constexpr int16_t FILE_ALREADY_OPEN = 55;
constexpr int16_t DEVICE_IO = 57;
constexpr int16_t FILE_EXISTS = 58;
constexpr int16_t DISK_FULL = 61;
constexpr int16_t INPUT_PAST_END = 62;
constexpr int16_t BAD_RECORD_NUMBER = 63;
constexpr int16_t BAD_FILE_NAME = 64;
constexpr int16_t TOO_MANY_FILES = 67;
constexpr int16_t PERMISSION_DENIED = 70;
constexpr int16_t DISK_NOT_READY = 71;
constexpr int16_t DISK_MEDIA = 72;
constexpr int16_t RENAME_ACROSS_DISKS = 74;
constexpr int16_t PATH_FILE_ACCESS = 75;
constexpr int16_t PATH_NOT_FOUND = 76;
// the library's own
constexpr int16_t FIRST_START = 245;
constexpr int16_t NO_FILE_NUMBER = 246;
constexpr int16_t NETWORK_LOCK = 249;
constexpr int16_t BAD_FILE_OPERATION = 252;
}  // namespace err

// ERROR n: raises run-time error n.
[[noreturn]] inline void raise_error(int16_t number) { throw RunError{number}; }

// The run-time error of a failed DOS call, from the result code the file services' capture gives
// it (disklib/fileserv.h): a device error by its device code, a refusal by DOS's error code.
int16_t run_error_of(int16_t result);
// Raises the run-time error of a result that is not 0.
void raise_on_failure(int16_t result);
// END: ends the program with the exit code.
[[noreturn]] inline void END(int code = 0) { throw ProgramEnd{code}; }

}  // namespace orvan
