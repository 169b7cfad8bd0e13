// The batch files VERLIFT writes into a data directory, and the conversion and re-indexing of
// the directory through them: UNARC.BAT unpacks the converter and prepares the release-2 files,
// TWO23 converts them, CONVERT3.BAT re-indexes them under RB4, FINCONV.BAT is the cleanup support
// staff may run by hand. The files stay in the directory until the re-indexing has succeeded.
#include <string>
#include <vector>

#include "common/console.h"
#include "common/files.h"
#include "common/process.h"
#include "common/runerror.h"
#include "common/screen.h"
#include "common/startup.h"
#include "disklib/diskvars.h"
#include "disklib/fileserv.h"
#include "verlift/verlift.h"

namespace orvan {

namespace {

// "ECHO " and the byte 255: DOS prints a line that looks empty.
const std::string ECHO_255 = "ECHO \xFF";
// The extractor's command: its file name cut before the first ".".
const std::string EXTRACTOR = std::string("PKXARC.COM").substr(0, std::string("PKXARC.COM").find('.'));

// The tools and batch files, deleted pattern by pattern once the directory is re-indexed.
const char* const TOOL_PATTERNS[] = {"*.EXE", "*.COM", "*.ARC", "ORVANTRM.*", "AU*.*", "*.BAT"};

// A batch file of these lines, each ended by CR LF, in place of any earlier one.
void batch_write(const std::string& name, const std::vector<std::string>& lines) {
    lib.FILE_NAME = name;
    int number = FREEFILE();
    OPEN(FileMode::output, number, name);
    for (const std::string& line : lines) PRINT_FILE(number, line);
    CLOSE(number);
}

// A marker file of one line, in place of any earlier one.
void marker_write(const std::string& name, const std::string& line) { batch_write(name, {line}); }

// D without its trailing backslash becomes the current directory, its drive the current drive.
void data_directory_enter(const std::string& d) {
    std::string dir = d.substr(0, d.size() - 1);
    lib.FILE_NAME = dir;
    CHDIR(dir);
    DRIVE_SELECT(d);
}

// A command printed at the cursor, without ending the line, then run.
void shown_and_run(const std::string& command) {
    PRINT(command);
    SHELL(command);
}

}  // namespace

std::vector<std::string> UNARC_LINES(const std::string& d) {
    return {"ECHO OFF",
            d + EXTRACTOR + " -R " + d + "223.ARC " + d,
            "ECHO ON",
            "DEL *.OLD >NUL:",
            "IF EXIST GLPA.CTL REN GLPA.CTL GLPA.LTC",
            "REN PRINTER.CTL PRINTER.LTC",
            "REN PBMASTER.IDX PBMASTER.XDI",
            "REN CLIENT.IDX CLIENT.XDI",
            "DEL *.IDX >NUL:",
            "DEL *.K?? >NUL:",
            "DEL *.DFN >NUL:",
            "DEL *.PRE >NUL:",
            "DEL *.CTL >NUL:",
            "DEL *.INV >NUL:",
            "DEL *.TAB >NUL:",
            "DEL ??LOG.* >NUL:",
            "DEL YHELP.TXT >NUL:",
            "DEL QXCOM.* >NUL:",
            "REN PRINTER.LTC PRINTER.CTL",
            "IF EXIST GLPA.LTC REN GLPA.LTC GLPA.CTL",
            "REN PBMASTER.XDI PBMASTER.IDX",
            "REN CLIENT.XDI CLIENT.IDX",
            "REN *.DAT *.OLD",
            "REN ORVAN*.OLD *.DAT",
            "REN QXPRNTRS.OLD *.DAT",
            "IF EXIST JTDEPT.OLD DEL QXDEPT.OLD",
            "IF EXIST JTDEPT.OLD REN JTDEPT.OLD QXDEPT.OLD",
            d + EXTRACTOR + " -R " + d + "REINDX.ARC " + d};
}

std::vector<std::string> FINCONV_LINES() {
    return {"ECHO OFF",
            "ECHO This is the cleanup batch file to manually finish the conversion...",
            ECHO_255,
            "ECHO This batch file should only be run with approval of Orvan support.",
            ECHO_255,
            "ECHO ON",
            "DEL *.EXE",
            "DEL *.COM",
            "DEL *.ARC",
            "DEL ORVANTRM.*",
            "DEL AU*.*",
            "DEL *.BAT"};
}

std::vector<std::string> CONVERT3_LINES() {
    std::vector<std::string> lines = {"MARK   >NUL", "RB4 %1 >NUL", "IF ERRORLEVEL 1 GOTO SKIP", "DEL *.OLD", "ECHO OFF",
                                      ECHO_255, "ECHO Now we need to reindex the ORVAN System data files...", ECHO_255};
    for (const char* module : {"C1", "C2", "C3", "C4"})
        lines.push_back("START VLXREIDX  /MOD=" + std::string(module) + "/SEL=AUTO/INT=%1");
    for (const char* line : {"RELEASE >NUL",
                             "GOTO END",
                             ":SKIP",
                             "ECHO OFF",
                             "RELEASE >NUL",
                             ECHO_255.c_str(),
                             "ECHO  You were unable to load RB4.  Conversion has aborted.",
                             ECHO_255.c_str(),
                             "ECHO  Call Orvan Support for help finishing up conversion.",
                             ECHO_255.c_str(),
                             "PAUSE ",
                             "GOTO THEND",
                             ":END",
                             ECHO_255.c_str(),
                             "ECHO  If running this batch file manually, copy ORVANTRM.IDX & INT.FIL to",
                             "ECHO  the \\ORVAN program directory before running the cleanup batch file.",
                             ECHO_255.c_str(),
                             ":THEND"})
        lines.push_back(line);
    return lines;
}

void UNARC_WRITE(const std::string& d) { batch_write(d + "UNARC.BAT", UNARC_LINES(d)); }
void FINCONV_WRITE(const std::string& d) { batch_write(d + "FINCONV.BAT", FINCONV_LINES()); }
void CONVERT3_WRITE(const std::string& d) { batch_write(d + "CONVERT3.BAT", CONVERT3_LINES()); }

void DIR_CONVERT(const std::string& d) {
    UNARC_WRITE(d);
    // From the first line of UNARC.BAT on, the directory no longer holds release-2 data as it
    // was (and a second UNARC.BAT would delete the renamed files): it counts as converted before,
    // and as failed until TWO23 has succeeded, which replaces both markers and removes BAD.BAD.
    // So neither a stop half-way nor a converter that never ran leaves a directory that looks
    // untouched or converted.
    marker_write(d + "CONVERT.TMP", "VERLIFT: the conversion of this directory has begun");
    marker_write(d + "BAD.BAD", "VERLIFT: the conversion of this directory has not finished");
    data_directory_enter(d);
    screen_with_header();
    show_centred(8, "DOS> " + d + "UNARC.BAT");
    SHELL(d + "UNARC.BAT");
    SHELL("TWO23");
    screen_with_header();
    if (exists(d + "BAD.BAD")) {
        BEEP();
        BEEP();
        BEEP();
        PRINT_LINE(" ");
        PRINT_LINE(" Fatal Error #1 ...Bad.Bad file exists.");
        PRINT_LINE(" ");
        PRINT_LINE(" Call Orvan Customer Support...  ");
        END();
    }
    SHELL("COPY " + disk.PGM_DIR + "ORVANTRM.DAT " + d + "ORVANTRM.DAT >NUL:");
    SHELL("COPY " + disk.PGM_DIR + "ORVANTRM.IDX " + d + "ORVANTRM.IDX >NUL:");
    shown_and_run("COPY " + d + "QXIDX.DAT " + disk.PGM_DIR + "QXIDX.DAT >NUL:");
    SHELL("COPY " + d + "QXIDX.IDX " + disk.PGM_DIR + "QXIDX.IDX >NUL:");
    FINCONV_WRITE(d);
    CONVERT3_WRITE(d);
}

void DIR_REINDEX(const std::string& d) {
    data_directory_enter(d);
    screen_with_header();
    show_centred(8, "DOS> " + d + "CONVERT3.BAT");
    SHELL(d + "CONVERT3.BAT");
    screen_with_header();
    if (!exists(d + "ORVANOPR.IDX")) {
        PROGRESS_WRITE();
        BEEP();
        BEEP();
        PRINT_LINE(" ");
        PRINT_LINE(" Fatal Error #2...........ORVANOPR.IDX is missing");
        PRINT_LINE(" ");
        PRINT_LINE("Call Orvan Customer Support for help in completing conversion");
        END();
    }
    LOCATE(5, 1);
    shown_and_run("COPY " + d + "ORVANTRM.IDX " + disk.PGM_DIR + "ORVANTRM.IDX >NUL:");
    shown_and_run("COPY " + d + "MOSPOT.DAT " + d + "MOSPOT.OLD >NUL:");
    // a pattern that finds nothing has nothing left to delete: no failure
    for (const char* pattern : TOOL_PATTERNS) {
        lib.FILE_NAME = d + pattern;
        try {
            KILL(lib.FILE_NAME);
        } catch (const RunError& e) {
            if (e.number != err::FILE_NOT_FOUND) throw;
        }
    }
    std::string root = d.substr(0, 1) + ":\\";
    lib.FILE_NAME = root;
    CHDIR(root);
    DRIVE_SELECT(disk.FLOPPY);
}

}  // namespace orvan
