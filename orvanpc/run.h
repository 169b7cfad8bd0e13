// `orvanpc run`: boots the machine afresh, runs a DOS command line through the command interpreter
// and serves its console channel with a front-end: the key script of a headless run, or the
// operator at a terminal (orvanpc/terminal.h).
#pragma once
#include <sys/types.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "orvanpc/machine_folder.h"
#include "pc/config.h"
#include "pc/machine.h"
#include "pc/process/programs.h"

namespace orvanpc {

struct RunOptions {
    std::string dir;                  // the machine folder
    std::string keys;                 // key script, "" for none
    std::optional<std::string> keys_text;  // the key script's text itself, which keys then only names
    std::string screens;              // screen record, "" for none
    std::string events;               // event record, "" for none
    std::optional<std::string> line;  // the command line; none: the interactive prompt
    std::string pngs;                 // a folder for one PNG per recorded screen, "" for none
    bool quiet = false;               // headless: the last screen of a run that ran to its end not printed
};

// Interactive runs need a terminal on both sides.
bool on_terminal();

// The screen as the operator last saw it: its rows without trailing blanks, and without the
// blank rows at the bottom ("" for a blank screen).
std::string final_screen(pc::Machine& m);

// Runs headless; returns the exit status of `orvanpc run` (0 ran to its end, 3 out of keys, 4 an
// expectation failed). Throws Failure, ConfigError or ScriptError for the others. A run that ran
// to its end prints its final screen on stdout (unless quiet), 3 and 4 the whole screen.
int run_headless(const RunOptions& options);

// The machine's configuration for a run, once a restore of it that was cut short is finished
// (lock then holds the machine already).
pc::MachineConfig config_for_run(const RunOptions& options, StateLock& lock);

// Takes the lock of the machine for the length of a run (and its server's, shared), finds its
// command interpreter and boots it afresh, with the diskette changes made while it was off
// (config then shows them); returns the mapped machine.
pc::Machine& boot_for_run(const RunOptions& options, pc::MachineConfig& config, StateLock& lock,
                          pc::ProgramStart& start);

// A record file (screens or events), started empty; every line reaches the file at once.
class Record {
public:
    explicit Record(const std::string& path);
    void write(const std::string& text);

private:
    std::ofstream out_;
};

class Run;

// What answers the programs of a run: the key script, or the operator at a terminal.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // A program blocks for a key; answer it with Run::key_ready, now or later. A status >= 0
    // ends the run with it.
    virtual int wait_key() = 0;
    // A line of the event record, written already.
    virtual void event(const std::string&) {}
    // Video memory or the cursor changed.
    virtual void screen_changed() {}
    // Descriptors the run waits on besides the channel, how long it may sleep (ms, -1 until
    // something happens), and what to do when one of them is readable or the time is up.
    virtual std::vector<int> input_fds() { return {}; }
    virtual int timeout_ms() { return -1; }
    virtual int input() { return -1; }
    // The outermost program has ended with code; returns the status of the run.
    virtual int finished(int code) = 0;
};

// The programs of one run and the console channel to them.
class Run {
public:
    // lock: the machine's, which its programs inherit.
    Run(const RunOptions& options, const pc::MachineConfig& config, pc::Machine& m, const StateLock& lock);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Starts the outermost program and serves the channel with front until the run ends.
    int serve(const pc::ProgramStart& start, FrontEnd& front);

    // A program is blocked for a key; key_ready tells it one is in the BIOS buffer.
    bool waiting_for_key() const { return waiting_; }
    void key_ready();
    // Puts a key into the BIOS buffer, as typed (recorded as an event); false when the buffer is
    // full and the key is lost, as the BIOS loses it.
    bool put_key(const pc::Key& key, const std::string& name);

    void record_event(const std::string& line);
    // Appends the screen to the screen record (and writes its PNG) as screen N.
    void record_screen(const std::string& when);
    // Ends the run while programs still run: the screen recorded and kept for stdout, the
    // programs killed, why kept for stderr. Returns status.
    int stop(int status, const std::string& why);

    const RunOptions& options;
    const pc::MachineConfig& config;
    pc::Machine& machine;
    // What the run prints when it is over, after the front-end has given the terminal back.
    std::string out, err;

private:
    Record screens_, events_;
    const StateLock& lock_;
    int fd_ = -1;       // the channel
    pid_t pid_ = -1;    // the outermost program
    int pidfd_ = -1;    // readable when it has ended
    bool waiting_ = false;
    int screen_count_ = 0;

    int loop(FrontEnd& front);
    int message(FrontEnd& front, const uint8_t* buf, size_t n);
    int finish(FrontEnd& front, int st, bool channel_open);
    void end_programs();
};

}  // namespace orvanpc
