// The PC as a DOS program may use it: its interrupts, its memory, its PSP (the command tail and
// the environment), far addresses for handlers of its own, the chain record, and its start.
// A program reaches everything else (files, searches, locks, drives, the screen) only through
// the interrupts, as a DOS program does; its speaker's tone, which a DOS program makes through the
// timer's ports, is a call of its own. The kit and the stand-ins include nothing else of the
// PC beyond pc/regs.h and pc/memory.h.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

// Raises software interrupt n through the vector table.
void intr(uint8_t n, Regs& r);

// The first megabyte as this program sees it: the machine's shared memory, with this program's
// own PSP and data segment (PSP_SEGMENT, DATA_SEGMENT) in it.
Memory& memory();

// The command tail of this program (PSP:0080), without the count byte and the CR.
std::string command_tail();
// The segment of this program's environment block (PSP:002Ch), and the bytes the block holds at
// the most: its strings, their closing zero and what DOS keeps after them.
uint16_t environment_segment();
uint16_t environment_size();

// The speaker's tone: hz for ticks of the clock (1/18.2 s, a fraction of one too, as BASIC's SOUND
// takes it). A program makes it by setting the timer's channel 2 to the pitch and opening the
// speaker's gate for the length; the PC keeps no I/O ports, so it is this one call. The PC has
// no sound of its own either: the tone is an event of the run ("tone 1200 0.3"), which a
// front-end may sound and a test may count.
void tone(int hz, double ticks);

// Code of the program's own that an interrupt vector may point at: a critical-error handler, a
// resident service.
using HostHandler = std::function<void(Regs&)>;
// A far address that runs handler when an interrupt vector points at it. A plain function gets
// the same address however often it is asked for, so a program may ask each time it installs it.
FarPtr host_address(HostHandler handler);

// Thrown through the program by DOS's 4Ch and 31h (and by an abort at int 24h): the program ends
// with this code. run_program catches it; a program's own catch (...) must let it pass. The one
// program that outlives an abort is the command interpreter at its prompt, which DOS takes back
// to the prompt (its termination address is in itself): it catches the aborted ones.
struct ProgramExit {
    int code;
    bool aborted = false;  // the operator (or the program's handler) answered Abort at int 24h
};

// Chaining: replaces this program by another, handing over record (the PC carries the bytes as
// they are). Returns only when the program cannot be started, with the DOS error code.
uint8_t chain(const std::string& dos_path, const std::string& tail, const std::string& record);
// The hand-over record this program was chained with, if any; taking it removes it.
std::optional<std::string> take_chain_record();

// The start of every DOS program's host executable: attaches to the machine the parent named,
// runs entry, and turns its end (return or 4Ch) into the host exit code.
int run_program(int argc, char** argv, int (*entry)());

}  // namespace pc
