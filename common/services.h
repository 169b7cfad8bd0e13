// The DOS and NetWare services that START calls directly: the network presence test, buffered
// keyboard input, and the shell settings it makes before chaining in multi-user mode. Their
// results are what the shell (or plain DOS) answers in AL.
#pragma once
#include <cstdint>
#include <string>

namespace orvan {

// NET.DETECT: set extended lock mode, then ask for the lock mode; 1 when a NetWare shell answers,
// 0 on plain DOS.
void NET_DETECT(int16_t& result);

// KEY.LINE: DOS buffered keyboard input (0Ah) on buffer: its first byte holds the most characters
// to take including the carriage return (set by the caller), the second receives the count typed,
// the characters follow. The buffer keeps its length (at least 2 + the first byte).
void KEY_LINE(std::string& buffer);

// The NetWare shell settings of START in multi-user mode.
void NET_CAPTURE_END();                // DFh, sub-function 1: end the printer capture
void NET_EOJ();                        // D6h: end of job
void NET_ERRMODE(int16_t mode);        // DDh: set the error mode
void NET_LOCKMODE(int16_t mode);       // C6h: set the lock mode
void NET_REOPEN(int16_t value);        // E8h: set the FCB re-open mode

}  // namespace orvan
