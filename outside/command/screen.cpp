// The screen and the other small commands: ECHO, CLS, VER, VOL, REM, PAUSE, EXIT, BREAK, VERIFY.
#include "outside/command/command.h"
#include "outside/command/line.h"
#include "outside/command/names.h"
#include "pc/program.h"
#include "pc/text.h"

namespace command {

// ECHO, ECHO ON, ECHO OFF, ECHO text. The character after ECHO separates it from the text and is
// not shown, so "ECHO." shows an empty line and "ECHO " + the byte 255 an empty-looking one.
void echo_command(const std::string& arguments) {
    std::string word = pc::upper(pc::trim_end(skip_delimiters(arguments), " \t"));
    if (word.empty()) {
        say_line(shell.echo_on ? "ECHO is on" : "ECHO is off");
    } else if (word == "ON") {
        shell.echo_on = true;
    } else if (word == "OFF") {
        shell.echo_on = false;
    } else {
        say_line(arguments.substr(1));
    }
}

// Through the BIOS: scroll the whole screen blank, then the cursor to the top left corner.
void cls_command(const std::string&) {
    pc::Regs r;
    r.set_ah(0x0F);
    pc::intr(0x10, r);
    uint8_t columns = r.ah(), page = r.bh();
    r = pc::Regs();
    r.ax = 0x0600;
    r.set_bh(0x07);
    r.cx = 0;
    r.set_dh(24);
    r.set_dl(uint8_t(columns - 1));
    pc::intr(0x10, r);
    r = pc::Regs();
    r.set_ah(0x02);
    r.set_bh(page);
    r.dx = 0;
    pc::intr(0x10, r);
    shell.screen_cleared = true;
}

void ver_command(const std::string&) { say("\r\n" + std::string(msg::VERSION) + "\r\n"); }

void vol_command(const std::string& arguments) {
    std::string word = first_word(arguments);
    int drive = word.empty() ? dos::current_drive() : path_drive(word);
    dos::FreeSpace space;
    if (drive < 0 || dos::disk_free(drive, space)) {
        say_line(msg::INVALID_DRIVE);
        return;
    }
    say("\r\n" + volume_line(drive) + "\r\n");
}

void rem_command(const std::string&) {}

void pause_for_key() {
    say("Strike a key when ready . . . ");
    dos::read_key(true);
    say("\r\n");
}

void pause_command(const std::string&) { pause_for_key(); }

void exit_command(const std::string&) {
    if (!shell.permanent) shell.leaving = true;
}

// BREAK and VERIFY: show or switch a flag of DOS.
static void flag_command(const std::string& arguments, const char* name, uint8_t get_ah, uint16_t set_ax_off,
                         uint16_t set_ax_on) {
    std::string word = pc::upper(pc::trim_end(skip_delimiters(arguments), " \t"));
    pc::Regs r;
    if (word.empty()) {
        r.ax = uint16_t(get_ah << 8);
        pc::intr(0x21, r);
        bool on = get_ah == 0x33 ? r.dl() != 0 : r.al() != 0;
        say_line(std::string(name) + (on ? " is on" : " is off"));
    } else if (word == "ON" || word == "OFF") {
        r.ax = word == "ON" ? set_ax_on : set_ax_off;
        r.dx = word == "ON" ? 1 : 0;
        pc::intr(0x21, r);
    } else {
        say_line("Must specify ON or OFF");
    }
}

void break_command(const std::string& arguments) { flag_command(arguments, "BREAK", 0x33, 0x3301, 0x3301); }
void verify_command(const std::string& arguments) { flag_command(arguments, "VERIFY", 0x54, 0x2E00, 0x2E01); }

}  // namespace command
