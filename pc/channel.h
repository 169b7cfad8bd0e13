// The console channel between a machine's programs and the orvanpc front-end that runs them.
//
// orvanpc makes a SOCK_SEQPACKET socket pair and hands one end to the outermost program; every
// program of the run inherits it (only one runs at a time: a parent waits for its child). One
// message a packet, its first byte the kind.
#pragma once
#include <cstdint>

namespace pc::channel {

// Host environment variables through which a program finds its machine.
constexpr const char* ENV_STATE = "ORVANPC_STATE";      // the machine's state/ folder
constexpr const char* ENV_CONSOLE = "ORVANPC_CONSOLE";  // the channel's descriptor number
constexpr const char* ENV_DEPTH = "ORVANPC_DEPTH";      // the program's nesting depth

// program -> front-end
constexpr uint8_t WAIT_KEY = 'K';  // blocked for a key; the reply says when one is in the buffer
constexpr uint8_t EVENT = 'E';     // followed by one line of the event record (no newline)
constexpr uint8_t SCREEN = 'S';    // the screen changed (sent at most once until the next reply)

// front-end -> program, the reply to WAIT_KEY
constexpr uint8_t KEY_READY = 'k';  // a key is in the BIOS buffer
constexpr uint8_t NO_KEY = 'x';     // no key will come (the run is ending)

}  // namespace pc::channel
