// A diskette folder: a host folder holding one diskette's files, with a file .diskette.toml
// (which DOS never sees) that says what else a diskette has:
//
//   label = "ORVAN DISK1"          # the volume label, at most 11 characters
//   type = "360K"                  # 360K, 720K, 1.2M or 1.44M: the capacity DOS reports, and
//                                  # the entries its root holds (112, 112, 224, 224; the label
//                                  # takes one): a full root refuses a new file or directory
//   write_protected = true         # the tab: every write fails with "write protect"
//   damaged = ["PGMS\\AR.EXE"]     # files on bad sectors: reading them fails with "data error"
//
// Every key may be left out; a folder without the file is an unlabelled, unprotected diskette
// of the drive's own type.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/drives/drive.h"

namespace pc {

constexpr const char* DISKETTE_SETTINGS = ".diskette.toml";

struct DisketteSettings {
    std::string label;            // upper case
    uint8_t type = 2;             // index of the diskette types of pc/config.h
    bool write_protected = false;
    std::vector<DosPath> damaged;
};

// Reads folder/.diskette.toml for a drive of drive_type (read as pc/toml_reader.h reads every
// TOML file: a regular file of a sane size and nesting); a ConfigError with the file, its line and
// the reason when it is wrong.
DisketteSettings load_diskette_settings(const std::string& folder, uint8_t drive_type);
// The same, returning "" when it reads, else what is wrong with it, with its file and line
// ("diskettes/kit/.diskette.toml:2: type ...").
std::string read_diskette_settings(const std::string& folder, uint8_t drive_type, DisketteSettings& out);

// What is wrong with a diskette folder's .diskette.toml, "" when nothing is: the reason a drive
// holding it answers "general failure", for orvanpc to print.
std::string diskette_folder_problem(const std::string& folder);

// The drive of a diskette folder in a drive of drive_type; with a malformed .diskette.toml, a
// drive that answers "general failure" to everything.
std::unique_ptr<Drive> open_diskette_folder(const std::string& folder, uint8_t drive_type);

}  // namespace pc
