/*
 * Runs a machine's outermost DOS program as a host process and serves it until it ends.
 * run_headless reads the key script, boots the machine under its lock and hands a front-end to
 * Run::serve, whose loop polls the console channel, the interrupt pipe, the process and the
 * front-end's inputs. Programs send events, screen changes and waits for a key; the front-end
 * answers by putting keys into the machine's buffer and calling key_ready. Through the loop, a
 * status of -1 means go on and any other ends the run. The screen text and messages gather in out
 * and err, printed once serve has returned.
 */
#include "orvanpc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "orvanpc/diskettes.h"
#include "orvanpc/input_file.h"
#include "orvanpc/printable.h"
#include "orvanpc/restore_journal.h"
#include "orvanpc/screen_png.h"
#include "pc/bios/bios.h"
#include "pc/channel.h"
#include "pc/keyscript.h"
#include "pc/screen_text.h"

namespace orvanpc {

namespace {

// SIGINT, SIGTERM and SIGHUP end a run; the handler wakes the run's poll through a pipe, so that
// a signal between two polls is not missed.
volatile std::sig_atomic_t interrupted = 0;
// The loop polls the read end, [0], and the handler writes to [1]. Both are non-blocking, so the
// handler cannot hang on a full pipe. Nothing reads the byte, as the first signal already ends the
// run.
int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
    // The handler can run between a failed call and the reading of its errno, so the write must
    // not leave its own value there.
    int saved = errno;
    interrupted = 1;
    if (interrupt_pipe[1] >= 0) (void)!write(interrupt_pipe[1], "!", 1);
    errno = saved;
}

void catch_interrupts() {
    if (interrupt_pipe[0] < 0 && pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(EXIT_CANNOT_RUN, std::string("cannot make a pipe: ") + strerror(errno));
    // The flags stay zero, without SA_RESTART, so a signal makes blocking calls fail with EINTR;
    // that is why the waitpid calls of this file sit in loops.
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// Inserts and ejects must name a floppy drive of the machine and a diskette that exists.
void check_script(const pc::KeyScript& script, const pc::MachineConfig& config) {
    // Done before the boot, so that a mistake late in the script is told with its line at once and
    // not in the middle of a run.
    for (const pc::ScriptItem& item : script.items) {
        if (item.kind != pc::ScriptItem::insert && item.kind != pc::ScriptItem::eject) continue;
        bool floppy = std::any_of(config.floppies.begin(), config.floppies.end(),
                                  [&](const pc::FloppyConfig& f) { return f.letter - 'A' == item.drive; });
        if (!floppy)
            throw pc::ScriptError(script.file, item.line,
                                  std::string(1, char('A' + item.drive)) + ": is no floppy drive of this machine");
        if (item.kind == pc::ScriptItem::insert) {
            try {
                // Called only for the Failure it throws; the path is worked out again when the
                // insert is due.
                diskette_host_path(config.folder, item.path);
            } catch (const Failure& f) {
                throw pc::ScriptError(script.file, item.line, f.what());
            }
        }
    }
}

// The command line as the PC's programs read it: the host's UTF-8 turned into CP437.
std::string cp437_line(const std::string& utf8) {
    std::string out;
    // The loop has no step of its own: cp437_from_utf8 moves i past the character it has read.
    for (size_t i = 0; i < utf8.size();) {
        std::optional<uint8_t> c = pc::cp437_from_utf8(utf8, i);
        if (!c) throw Failure(EXIT_BAD_USAGE, "the command line holds a character the PC has no code for: " + utf8);
        out.push_back(char(*c));
    }
    return out;
}

// The outermost program: whatever C:\COMMAND.COM's stub names, with /C and the line. The stub is
// read through drive C: as DOS would read it, so that a link out of the drive is no stub.
pc::ProgramStart interpreter(const pc::MachineConfig& config, const std::optional<std::string>& line) {
    // Looked up here first because hard_disk would report a missing C: as bad usage, while this is
    // a machine that cannot run.
    auto c = std::find_if(config.drives.begin(), config.drives.end(), [](const pc::DriveConfig& d) { return d.letter == 'C'; });
    if (c == config.drives.end()) throw Failure(EXIT_CANNOT_RUN, "the machine has no drive C: for its command interpreter");
    std::unique_ptr<pc::Drive> drive = hard_disk(config, 'C');
    std::unique_ptr<pc::File> file;
    pc::Status opened = drive->open({"COMMAND.COM"}, pc::OpenFor::read, file);
    if (opened.error == pc::doserr::FILE_NOT_FOUND)
        throw Failure(EXIT_CANNOT_RUN, "C:\\COMMAND.COM is missing (orvanpc stubs C:\\ COMMAND writes it)");
    char head[256];
    uint32_t got = 0;
    if (!opened.ok() || !file->read(0, head, sizeof head, got).ok())
        throw Failure(EXIT_CANNOT_RUN, "cannot read C:\\COMMAND.COM, the command interpreter");
    std::optional<std::string> name = pc::stub_program(std::string(head, got));
    if (!name) throw Failure(EXIT_CANNOT_RUN, "C:\\COMMAND.COM is no program stub (orvanpc stubs C:\\ COMMAND writes one)");
    std::string exe = *pc::program_executable(*name);
    if (access(exe.c_str(), X_OK) != 0) throw Failure(EXIT_CANNOT_RUN, *name + " is not built (" + exe + " is missing)");
    pc::ProgramStart start;
    start.executable = exe;
    start.dos_path = "C:\\COMMAND.COM";
    // The line "DIR" becomes the tail "/C DIR"; with no line the tail is empty and the interpreter
    // gets no command.
    start.tail = line ? "/C " + cp437_line(*line) : "";
    start.env = pc::env_block({"COMSPEC=C:\\COMMAND.COM", "PATH=", "PROMPT=$p$g"});
    return start;
}

// A descriptor that becomes readable when process pid ends, or -1 where the host has none.
int process_fd(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// The headless front-end: keys, diskette changes and expectations from a key script.
class KeyScriptFrontEnd : public FrontEnd {
public:
    // Keys typed ahead before the first key are in the buffer when the program starts.
    KeyScriptFrontEnd(Run& run, pc::KeyScript script) : run_(run), script_(std::move(script)) { run_typeahead(); }

    // Called when a program waits for a key. It works through the script up to and including the
    // next key, then returns -1; a failed expectation or the end of the script ends the run with
    // its own status.
    int wait_key() override {
        Run& run = run_;
        // Diskette changes and expectations before the next key happen now.
        for (; next_ < script_.items.size() && script_.items[next_].kind != pc::ScriptItem::key; ++next_) {
            const pc::ScriptItem& item = script_.items[next_];
            switch (item.kind) {
            case pc::ScriptItem::insert: {
                std::string host = diskette_host_path(run.config.folder, item.path);
                std::string drive = std::string(1, char('A' + item.drive)) + ": " + item.path;
                // a diskette that may not go in stays out, and the drive as it was; the run goes on
                if (std::string why = refused_diskette(host, run.machine.state_dir); !why.empty()) {
                    run.record_event("insert-refused " + drive + ": " + why);
                    std::fprintf(stderr, "orvanpc: %s:%d: insert %s refused: %s\n", printable(script_.file).c_str(),
                                 item.line, printable(drive).c_str(), printable(why).c_str());
                    // Leaves the switch, not the loop, so the script goes on with its next item.
                    break;
                }
                change_diskette(*run.machine.kernel, item.drive, host);
                run.record_event("insert " + drive);
                break;
            }
            case pc::ScriptItem::eject:
                change_diskette(*run.machine.kernel, item.drive, "");
                run.record_event(std::string("eject ") + char('A' + item.drive) + ":");
                break;
            case pc::ScriptItem::expect:
                if (!met(item)) return run.stop(EXIT_EXPECTATION, failed(item));
                break;
            // Reached by typeahead that stands after an insert, eject or expect; what directly
            // follows a key was already put in by run_typeahead.
            case pc::ScriptItem::typeahead:
                for (const pc::ScriptKey& k : item.keys) run.put_key(k.key, k.name);
                break;
            case pc::ScriptItem::key: break;
            }
        }
        if (next_ == script_.items.size()) {
            std::string why = "the key script ran out while the program waited for a key";
            if (run.options.keys.empty()) why += " (give keys with --keys, or run it on a terminal)";
            return run.stop(EXIT_OUT_OF_KEYS, why);
        }
        // next_ moves past the key here, so that run_typeahead starts at the item after it.
        const pc::ScriptKey& key = script_.items[next_++].press;
        run.record_screen("before " + key.name);
        run.put_key(key.key, key.name);
        // Before key_ready, so that the program, once woken, finds the key and all that was typed
        // ahead in the buffer together.
        run_typeahead();
        run.key_ready();
        return -1;
    }

    // Only the expectations left in the script still count, and they are checked against the final
    // screen; unused keys and diskette changes are passed over. The program's exit code does not
    // become orvanpc's: code 3 prints "errorlevel 3" and the status is EXIT_RAN.
    int finished(int code) override {
        Run& run = run_;
        for (; next_ < script_.items.size(); ++next_) {
            const pc::ScriptItem& item = script_.items[next_];
            if (item.kind == pc::ScriptItem::expect && !met(item)) {
                // Set even when quiet was asked for, so that a failed expectation comes with the
                // screen it was checked against.
                run.out = pc::screen_record(run.machine.mem, run.machine.kernel->display);
                run.err = "orvanpc: " + printable(failed(item)) + "\n";
                return EXIT_EXPECTATION;
            }
        }
        if (!run.options.quiet) run.out = final_screen(run.machine);
        run.err = "errorlevel " + std::to_string(code) + "\n";
        return EXIT_RAN;
    }

private:
    Run& run_;
    pc::KeyScript script_;
    size_t next_ = 0;  // the script item to run next

    // The typeahead items that follow the key just delivered (or start the script).
    void run_typeahead() {
        for (; next_ < script_.items.size() && script_.items[next_].kind == pc::ScriptItem::typeahead; ++next_)
            for (const pc::ScriptKey& k : script_.items[next_].keys) run_.put_key(k.key, k.name);
    }

    bool met(const pc::ScriptItem& e) {
        std::vector<std::string> rows = pc::screen_rows(run_.machine.mem, run_.machine.kernel->display);
        // Rows count from 1 in a script, so row 5 is rows[4]; row 0 means that the text may be on
        // any row. It has to lie within one row, as rows are not joined.
        if (e.row) return rows[size_t(e.row - 1)].find(e.text) != std::string::npos;
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(e.text) != std::string::npos; });
    }

    std::string failed(const pc::ScriptItem& e) {
        std::string where = e.row ? "on row " + std::to_string(e.row) : "on the screen";
        return script_.file + ":" + std::to_string(e.line) + ": expected \"" + e.text + "\" " + where;
    }
};

}  // namespace

Record::Record(const std::string& path) {
    // No path means no record: the stream stays closed and write does nothing, so callers need not
    // ask.
    if (path.empty()) return;
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) throw Failure(EXIT_BAD_USAGE, "cannot write " + path);
}

void Record::write(const std::string& text) {
    if (!out_.is_open()) return;
    out_ << text;
    // Flushed each time, so that the record can be followed during the run and holds everything
    // written if orvanpc is killed.
    out_.flush();
}

bool on_terminal() { return isatty(0) && isatty(1); }

std::string final_screen(pc::Machine& m) {
    std::string out;
    for (const std::string& row : pc::screen_rows(m.mem, m.kernel->display)) out += pc::trim_row(row) + "\n";
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    // The loop above keeps one newline, so "A\n\n\n" ends as "A\n"; a blank screen comes down to
    // "\n", which is returned as nothing.
    return out == "\n" ? "" : out;
}

std::string running_already(const std::string& dir) {
    return "the machine " + dir + " is running already (one run of a machine at a time; it runs until the last of its "
           "programs has ended)";
}

pc::MachineConfig config_for_run(const RunOptions& options, StateLock& lock) {
    // First, as settings read from a folder whose restore is still half done could be out of date
    // a moment later.
    finish_machine_restore(options.dir, lock, running_already(options.dir));
    return pc::load_config(options.dir);
}

pc::Machine& boot_for_run(const RunOptions& options, pc::MachineConfig& config, StateLock& lock,
                          pc::ProgramStart& start) {
    std::string state = config.folder + "/state";
    if (!lock.take_for_run(state)) throw Failure(EXIT_CANNOT_RUN, running_already(options.dir));
    if (config.netware_server) {
        std::string server = config.netware_server->folder;
        // True means that a restore was just finished, which may have replaced server.toml, so the
        // settings read earlier are loaded again.
        if (hold_server(server, lock.server, true,
                        "a snapshot or restore of the volumes of the server " + server + " is under way: run the "
                        "machine again when it has ended"))
            config = pc::load_config(options.dir);
    }
    // After the reload, since it reads config, and before the boot, so that a missing or unbuilt
    // interpreter stops the run while the state is still the last run's.
    start = interpreter(config, options.line);
    if (!options.pngs.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.pngs, ec);
        if (ec) throw Failure(EXIT_BAD_USAGE, "cannot make the folder " + options.pngs + ": " + ec.message());
        console_font();  // a missing font stops the run before it starts
    }
    take_kept_changes(state, config);
    pc::boot(config, state);
    return pc::map_machine(state);
}

Run::Run(const RunOptions& o, const pc::MachineConfig& c, pc::Machine& m, const StateLock& lock)
    : options(o), config(c), machine(m), screens_(o.screens), events_(o.events), lock_(lock) {}

Run::~Run() {
    if (fd_ >= 0) close(fd_);
    if (pidfd_ >= 0) close(pidfd_);
}

int Run::serve(const pc::ProgramStart& start, FrontEnd& front) {
    catch_interrupts();
    int pair[2];
    // SOCK_SEQPACKET keeps message bounds, so that one recv gives one whole message, and it still
    // reports the closing of the other end, as a recv of 0.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        throw Failure(EXIT_CANNOT_RUN, std::string("cannot make the console channel: ") + strerror(errno));
    fd_ = pair[0];
    pid_ = pc::spawn_program(start, 0, machine.state_dir, pair[1], lock_.fd());
    // The programs must hold the only copies of this end: with one left open here, recv would
    // never return 0 and the end of the run would go unseen.
    close(pair[1]);
    if (pid_ < 0) throw Failure(EXIT_CANNOT_RUN, "cannot start " + start.executable);
    pidfd_ = process_fd(pid_);
    if (pidfd_ >= 0) fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    try {
        return loop(front);
    } catch (...) {
        // No program may outlive a failed run, as it would go on holding the machine's lock.
        end_programs();
        throw;
    }
}

int Run::loop(FrontEnd& front) {
    for (;;) {
        if (interrupted) return stop(EXIT_CANNOT_RUN, "interrupted");
        // The order is relied on below: 0 is the channel, 1 the interrupt pipe, 2 the process, and
        // the front-end's inputs start at 3. poll skips a negative descriptor, so pidfd_ may be
        // -1.
        std::vector<pollfd> fds{{fd_, POLLIN, 0}, {interrupt_pipe[0], POLLIN, 0}, {pidfd_, POLLIN, 0}};
        for (int fd : front.input_fds()) fds.push_back({fd, POLLIN, 0});
        int timeout = front.timeout_ms();
        // Without a process descriptor, a look at the program now and then tells when it ended.
        if (pidfd_ < 0 && (timeout < 0 || timeout > 200)) timeout = 200;
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) throw Failure(EXIT_CANNOT_RUN, std::string("poll: ") + strerror(errno));
        // A signal cut the poll short; the next round looks at interrupted first.
        if (ready < 0) continue;

        if (fds[0].revents) {
            uint8_t buf[65536];
            ssize_t got = recv(fd_, buf, sizeof buf, 0);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                throw Failure(EXIT_CANNOT_RUN, std::string("console channel: ") + strerror(errno));
            // Every copy of the other end is closed, so no program of the run can speak any more.
            // The wait may block, but only until the outermost program has ended too.
            if (got == 0) {
                int st;
                while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
                return finish(front, st, false);
            }
            if (got > 0)
                if (int status = message(front, buf, size_t(got)); status >= 0) return status;
        }
        // The operator's keys do not wait for a talkative program.
        bool typed = std::any_of(fds.begin() + 3, fds.end(), [](const pollfd& p) { return p.revents != 0; });
        if (typed || ready == 0)
            if (int status = front.input(); status >= 0) return status;
        // The channel first: what a program said before it ended counts.
        if (fds[0].revents) continue;
        if (fds[2].revents || (pidfd_ < 0 && ready == 0)) {
            // A program that died without closing the channel (its children hold it) ends the run too.
            int st;
            if (waitpid(pid_, &st, WNOHANG) == pid_) return finish(front, st, true);
        }
    }
}

// One message from a program; a status when the run ends with it, else -1.
int Run::message(FrontEnd& front, const uint8_t* buf, size_t n) {
    switch (buf[0]) {
    case pc::channel::EVENT: {
        std::string line(reinterpret_cast<const char*>(buf + 1), n - 1);
        record_event(line);
        front.event(line);
        break;
    }
    case pc::channel::SCREEN:
        front.screen_changed();
        break;
    case pc::channel::WAIT_KEY:
        // Set before the front-end is asked, because wait_key may call key_ready at once, and that
        // does nothing unless a program is waiting.
        waiting_ = true;
        return front.wait_key();
    default: break;
    }
    return -1;
}

void Run::key_ready() {
    if (!waiting_) return;
    // Cleared first, so each wait gets one reply however many keys follow. MSG_NOSIGNAL keeps a
    // program that has just ended from killing orvanpc with SIGPIPE.
    waiting_ = false;
    uint8_t reply = pc::channel::KEY_READY;
    send(fd_, &reply, 1, MSG_NOSIGNAL);
}

// False when the key was dropped; the events then show the key followed by "beep".
bool Run::put_key(const pc::Key& key, const std::string& name) {
    record_event("key " + name);
    // A full buffer drops the key, as the BIOS does.
    if (pc::key_put(key)) return true;
    record_event("beep");
    return false;
}

void Run::record_event(const std::string& line) { events_.write(line + "\n"); }

void Run::record_screen(const std::string& when) {
    // One number serves both records: screen 7 of the text is screen-0007.png.
    ++screen_count_;
    screens_.write("--- screen " + std::to_string(screen_count_) + ": " + when + " ---\n" +
                   pc::screen_record(machine.mem, machine.kernel->display));
    if (!options.pngs.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/screen-%04d.png", screen_count_);
        write_screen_png(machine.mem, machine.kernel->display, options.pngs + name);
    }
}

// Ends the run from orvanpc's side: the last screen is recorded, the programs are killed, and the
// status goes back through the loop to the caller of serve.
int Run::stop(int status, const std::string& why) {
    record_screen("at the end");
    out = pc::screen_record(machine.mem, machine.kernel->display);
    end_programs();
    err = "orvanpc: " + printable(why) + "\n";
    return status;
}

void Run::end_programs() {
    // The negative number means the process group, so that programs started by the outermost one
    // go as well; where there is no such group, the outermost alone is killed.
    if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
    int st;
    // When the program was collected before, waitpid fails with ECHILD and the loop ends at once.
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
}

// The outermost program has ended with host wait status st.
int Run::finish(FrontEnd& front, int st, bool channel_open) {
    if (channel_open) {
        // what it said before it ended, then whatever it left behind
        uint8_t buf[65536];
        ssize_t got;
        // MSG_DONTWAIT ends the loop when the queue is empty, since children may hold the channel
        // open for long. Only events are passed on: a wait for a key from a program about to be
        // killed needs no answer.
        while ((got = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            if (buf[0] == pc::channel::EVENT) message(front, buf, size_t(got));
        kill(-pid_, SIGKILL);
    }
    record_screen("at the end");
    // A program killed by a signal has no exit code to report, so this becomes a Failure instead
    // of an errorlevel.
    if (!WIFEXITED(st))
        throw Failure(EXIT_CANNOT_RUN, "the outermost program ended by signal " + std::to_string(WTERMSIG(st)));
    int code = WEXITSTATUS(st);
    record_event("exit " + std::to_string(code));
    return front.finished(code);
}

int run_headless(const RunOptions& options) {
    // Declared first and so destroyed last: the machine stays locked until the front-end and the
    // Run are gone.
    StateLock lock;
    pc::MachineConfig config = config_for_run(options, lock);
    // Without a key script the item list is empty, so the first wait for a key ends the run with
    // EXIT_OUT_OF_KEYS.
    pc::KeyScript script{options.keys, {}};
    if (!options.keys.empty()) {
        std::string text = options.keys_text ? *options.keys_text : read_input_file(options.keys, "key script");
        script = pc::parse_key_script(text, options.keys);
        check_script(script, config);
    }
    pc::ProgramStart start;
    pc::Machine& m = boot_for_run(options, config, lock, start);
    Run run(options, config, m, lock);
    // Its constructor already puts keys into the machine's buffer, so it must come after the boot
    // and before serve starts the program.
    KeyScriptFrontEnd front(run, std::move(script));
    int status = run.serve(start, front);
    std::fputs(run.out.c_str(), stdout);
    // Flushed before stderr is written, so that the screen comes ahead of the message when both go
    // to one place.
    std::fflush(stdout);
    std::fputs(run.err.c_str(), stderr);
    return status;
}

}  // namespace orvanpc
