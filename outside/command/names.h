// DOS file names as COMMAND handles them: the 11-character form of a name, the target names of
// REN and COPY with wildcards, paths split and joined.
#pragma once
#include <string>

namespace command {

bool has_wildcards(const std::string& text);

// "NAME.EXT" -> "NAME    EXT": each field blank-filled, "*" fills the rest of its field with '?'.
std::string fcb_form(const std::string& name);
// "NAME    EXT" -> "NAME.EXT"; each field ends at its first blank.
std::string dotted_form(const std::string& fcb);
// The name REN and COPY give a file: each '?' of the target pattern (in its 11-character form)
// takes the source name's character at that position, every other character stands.
// REN *.DAT *.OLD turns GLMASTER.DAT into GLMASTER.OLD; REN ORVAN*.OLD *.DAT turns ORVAN.OLD
// into ORVAN.DAT.
std::string target_name(const std::string& source, const std::string& pattern);
// True when a name matches everything ("*.*", "????????.???", "*").
bool matches_everything(const std::string& name);

// "C:\KIT\*.DAT" -> directory "C:\KIT\" and name "*.DAT"; "A:X" -> "A:" and "X".
struct SplitPath {
    std::string directory;  // up to and including the last '\' or the drive's ':'
    std::string name;
};
SplitPath split_path(const std::string& path);
// A directory text and a name: "C:\" + "X" = "C:\X", "K:" + "X" = "K:X", "DIR" + "X" = "DIR\X".
std::string join_path(const std::string& directory, const std::string& name);

// The full upper-case form of a path for comparing two names of one file: drive, the current
// directory of that drive when the path is relative, "." and ".." folded.
// fold_path('C', "ORVAN", "DATA0\\..\\X.DAT") = "C:\ORVAN\X.DAT".
std::string fold_path(char drive, const std::string& current_dir, const std::string& path);

// True when the last component of a path names a device (CON, NUL, PRN, AUX, COMn, LPTn,
// CLOCK$), with or without a colon or an extension, as DOS finds devices in every directory.
bool names_device(const std::string& path);

// The drive a path names (0 = A:), or -1 when it names none.
int path_drive(const std::string& path);

// A file control block (37 bytes) for a program's parameter, as DOS's parse would fill it.
std::string fcb_block(const std::string& word);

}  // namespace command
