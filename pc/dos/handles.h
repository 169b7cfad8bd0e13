// The program's handle table (20 handles as DOS starts a process, more through 67h), DOS's system
// file table, and what the file and directory services share: a handle's close, the PC's date and
// time stamp, path names resolved for a call.
//
// A handle is a shared OpenHandle: 45h and 46h put the same one into a second handle, so that
// both move one file pointer, as DOS's duplicated handles do. A child inherits the first 20
// handles through its slot (handles_to_slot and handles_from_slot in services.h).
//
// Every open of a file or device takes an entry of the machine's system file table, of which
// CONFIG.SYS's FILES= gives the machine `files` (machine.toml); duplicates and inherited handles
// share their entry. The standard handles take three (CON, AUX, PRN) of them. An open that finds
// no free handle or no free entry is "too many open files" (4).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/dos/paths.h"
#include "pc/machine.h"

namespace pc {

// The file or device behind handle h, or null when h is no open handle (DOS error 6).
OpenHandle* handle_get(uint16_t h);
std::shared_ptr<OpenHandle> handle_shared(uint16_t h);
// True when one more file or device may be opened: a handle is free, and an entry of the system
// file table.
bool can_open();
// A new open: takes an entry of the system file table for f and puts f into the lowest free
// handle; returns the handle, or -1 when either is short (DOS error 4).
int handle_open(std::shared_ptr<OpenHandle> f);
// Puts an open file into the lowest free handle (45h) and returns its number; -1 when all are
// taken (DOS error 4).
int handle_add(std::shared_ptr<OpenHandle> f);
// Chaining: the program that takes this one's place holds the entries of the handles handed to
// it. Before the exec this program lets go of all of its own (leaving), and takes them back when
// the exec failed and it goes on.
void system_files_chain(bool leaving);
// 67h: the table holds n handles from now on (20 at least: the table in the PSP). A larger one
// takes a block of the program's memory, a byte a handle, as DOS's does. Returns a DOS error:
// INSUFFICIENT_MEMORY beyond 255 handles or when memory is short, TOO_MANY_FILES when an open
// handle would not fit.
uint8_t handle_table_resize(uint16_t n);
// Frees handle h. The last handle of an open file closes it: a file with a date and time from 57h
// keeps it, a file written since its open gets the PC's clock. False when h is no open handle.
bool handle_close(uint16_t h);

// DOS's end of a program: every handle closed, and the file pointers of inherited files left in
// their host descriptors for the parent (handles_after_child).
void handles_close_all();
// In the parent after a child ended: the file pointers the child moved in the files it inherited,
// and the entries of the system file table that the child and its own children held freed,
// however they ended.
void handles_after_child();

// Reads up to n bytes at the handle's file pointer (CON: a line typed with echo; NUL: nothing).
Status handle_read(OpenHandle& f, uint8_t* to, uint32_t n, uint32_t& done);
// Writes n bytes at the handle's file pointer (a device: CON shows them, NUL swallows them); a
// count of 0 truncates the file there. A full disk stores what fits (done < n).
Status handle_write(OpenHandle& f, const uint8_t* data, uint32_t n, uint32_t& done);
// DOS's character output functions (02h, 06h, 09h) write to standard output, handle 1, so that a
// redirected program's messages go where its output goes.
void standard_output(const uint8_t* data, uint32_t n);
// Likewise their input (01h, 06h, 07h, 08h, 0Ah) comes from handle 0 when it is redirected to a
// file: the next byte of it, Ctrl-Z at its end. False when handle 0 is the keyboard.
bool redirected_input(uint8_t& c);

// The PC's clock as DOS's packed time and date.
void dos_stamp_now(uint16_t& time, uint16_t& date);

// A path name handed to a service, resolved against the current drive and directory, with its
// drive. A drive that does not exist is "path not found" here, as DOS says for a path. Returns a
// DOS error code (0 when resolved).
uint8_t resolve_for_service(const std::string& name, ResolvedPath& out, Drive*& drive, bool wildcards = false);
// The device a name opens whatever drive and directory it names ("NUL", "NUL:", "C:\KIT\CON"):
// 1 CON, 2 NUL, 3 another device; 0 for a file.
uint8_t device_of(const std::string& name);

}  // namespace pc
