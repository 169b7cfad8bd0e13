#include "orvanpc/run.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "orvanpc/diskettes.h"
#include "orvanpc/machine_folder.h"
#include "pc/bios/bios.h"
#include "pc/channel.h"
#include "pc/keyscript.h"
#include "pc/machine.h"
#include "pc/process/programs.h"
#include "pc/screen_text.h"

namespace orvanpc {

namespace {

volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }

std::string read_text(const std::string& path, const std::string& what) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Failure(EXIT_BAD_USAGE, "cannot read " + what + " " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A record file (screens or events), started empty; every line reaches the file at once.
class Record {
public:
    explicit Record(const std::string& path) {
        if (path.empty()) return;
        out_.open(path, std::ios::binary | std::ios::trunc);
        if (!out_) throw Failure(EXIT_BAD_USAGE, "cannot write " + path);
    }
    void write(const std::string& text) {
        if (!out_.is_open()) return;
        out_ << text;
        out_.flush();
    }

private:
    std::ofstream out_;
};

// Inserts and ejects must name a floppy drive of the machine and a diskette that exists.
void check_script(const pc::KeyScript& script, const pc::MachineConfig& config) {
    for (const pc::ScriptItem& item : script.items) {
        if (item.kind != pc::ScriptItem::insert && item.kind != pc::ScriptItem::eject) continue;
        bool floppy = std::any_of(config.floppies.begin(), config.floppies.end(),
                                  [&](const pc::FloppyConfig& f) { return f.letter - 'A' == item.drive; });
        if (!floppy)
            throw pc::ScriptError(script.file, item.line,
                                  std::string(1, char('A' + item.drive)) + ": is no floppy drive of this machine");
        if (item.kind == pc::ScriptItem::insert) {
            try {
                diskette_host_path(config.folder, item.path);
            } catch (const Failure& f) {
                throw pc::ScriptError(script.file, item.line, f.what());
            }
        }
    }
}

// The outermost program: whatever C:\COMMAND.COM's stub names, with /C and the line.
pc::ProgramStart interpreter(const pc::MachineConfig& config, const std::optional<std::string>& line) {
    auto c = std::find_if(config.drives.begin(), config.drives.end(), [](const pc::DriveConfig& d) { return d.letter == 'C'; });
    if (c == config.drives.end()) throw Failure(EXIT_CANNOT_RUN, "the machine has no drive C: for its command interpreter");
    std::string file = host_entry(c->folder, "COMMAND.COM");
    if (file.empty())
        throw Failure(EXIT_CANNOT_RUN, "C:\\COMMAND.COM is missing (orvanpc stubs C:\\ COMMAND writes it)");
    std::string bytes = read_text(file, "the command interpreter");
    std::optional<std::string> name = pc::stub_program(bytes.substr(0, 256));
    if (!name) throw Failure(EXIT_CANNOT_RUN, "C:\\COMMAND.COM is no program stub (orvanpc stubs C:\\ COMMAND writes one)");
    std::string exe = *pc::program_executable(*name);
    if (access(exe.c_str(), X_OK) != 0) throw Failure(EXIT_CANNOT_RUN, *name + " is not built (" + exe + " is missing)");
    pc::ProgramStart start;
    start.executable = exe;
    start.dos_path = "C:\\COMMAND.COM";
    start.tail = line ? "/C " + *line : "";
    start.env = pc::env_block({"COMSPEC=C:\\COMMAND.COM", "PATH=", "PROMPT=$p$g"});
    return start;
}

class HeadlessRun {
public:
    HeadlessRun(const RunOptions& options, const pc::MachineConfig& config, pc::KeyScript script, pc::Machine& m)
        : options_(options), config_(config), script_(std::move(script)), m_(m), screens_(options.screens),
          events_(options.events) {}

    int run(const pc::ProgramStart& start) {
        // Keys typed ahead before the first key are in the buffer when the program starts.
        run_typeahead();
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            throw Failure(EXIT_CANNOT_RUN, std::string("cannot make the console channel: ") + strerror(errno));
        fd_ = pair[0];
        pid_ = pc::spawn_program(start, 0, m_.state_dir, pair[1]);
        close(pair[1]);
        if (pid_ < 0) {
            close(fd_);
            throw Failure(EXIT_CANNOT_RUN, "cannot start " + start.executable);
        }
        int status;
        try {
            status = serve();
        } catch (...) {
            end_programs();
            close(fd_);
            throw;
        }
        close(fd_);
        return status;
    }

private:
    const RunOptions& options_;
    const pc::MachineConfig& config_;
    pc::KeyScript script_;
    pc::Machine& m_;
    Record screens_, events_;
    int fd_ = -1;
    pid_t pid_ = -1;
    size_t next_ = 0;     // the script item to run next
    int screen_count_ = 0;

    int serve() {
        struct sigaction sa {};
        sa.sa_handler = on_interrupt;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
        for (;;) {
            if (interrupted) return stop(EXIT_CANNOT_RUN, "interrupted");
            pollfd p{fd_, POLLIN, 0};
            int ready = poll(&p, 1, 200);
            if (ready < 0 && errno != EINTR) throw Failure(EXIT_CANNOT_RUN, std::string("poll: ") + strerror(errno));
            if (ready <= 0) {
                // A program that died without closing the channel (its children hold it) ends the run too.
                int st;
                if (waitpid(pid_, &st, WNOHANG) == pid_) return finish(st, true);
                continue;
            }
            uint8_t buf[65536];
            ssize_t got = recv(fd_, buf, sizeof buf, 0);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw Failure(EXIT_CANNOT_RUN, std::string("console channel: ") + strerror(errno));
            }
            if (got == 0) {
                int st;
                while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
                return finish(st, false);
            }
            if (int status = message(buf, size_t(got)); status >= 0) return status;
        }
    }

    // One message from a program; a status when the run ends with it, else -1.
    int message(const uint8_t* buf, size_t n) {
        switch (buf[0]) {
        case pc::channel::EVENT: events_.write(std::string(reinterpret_cast<const char*>(buf + 1), n - 1) + "\n"); break;
        case pc::channel::SCREEN: m_.kernel->screen_pending.store(0); break;
        case pc::channel::WAIT_KEY: return wait_key();
        default: break;
        }
        return -1;
    }

    int wait_key() {
        // Diskette changes and expectations before the next key happen now.
        for (; next_ < script_.items.size() && script_.items[next_].kind != pc::ScriptItem::key; ++next_) {
            const pc::ScriptItem& item = script_.items[next_];
            switch (item.kind) {
            case pc::ScriptItem::insert:
                change_diskette(*m_.kernel, item.drive, diskette_host_path(config_.folder, item.path));
                events_.write(std::string("insert ") + char('A' + item.drive) + ": " + item.path + "\n");
                break;
            case pc::ScriptItem::eject:
                change_diskette(*m_.kernel, item.drive, "");
                events_.write(std::string("eject ") + char('A' + item.drive) + ":\n");
                break;
            case pc::ScriptItem::expect:
                if (!met(item)) return stop(EXIT_EXPECTATION, failed(item));
                break;
            case pc::ScriptItem::typeahead:
                for (const pc::ScriptKey& k : item.keys) put(k);
                break;
            case pc::ScriptItem::key: break;
            }
        }
        if (next_ == script_.items.size()) {
            std::string why = "the key script ran out while the program waited for a key";
            if (options_.keys.empty() && isatty(0)) why += " (there is no terminal front-end yet: give keys with --keys)";
            return stop(EXIT_OUT_OF_KEYS, why);
        }
        const pc::ScriptKey& key = script_.items[next_++].press;
        record_screen("before " + key.name);
        put(key);
        run_typeahead();
        uint8_t reply = pc::channel::KEY_READY;
        send(fd_, &reply, 1, MSG_NOSIGNAL);
        return -1;
    }

    // The typeahead items that follow the key just delivered (or start the script).
    void run_typeahead() {
        for (; next_ < script_.items.size() && script_.items[next_].kind == pc::ScriptItem::typeahead; ++next_)
            for (const pc::ScriptKey& k : script_.items[next_].keys) put(k);
    }

    void put(const pc::ScriptKey& k) {
        events_.write("key " + k.name + "\n");
        // A full buffer drops the key, as the BIOS does.
        if (!pc::key_put(k.key)) events_.write("beep\n");
    }

    bool met(const pc::ScriptItem& e) {
        std::vector<std::string> rows = pc::screen_rows(m_.mem, m_.kernel->display);
        if (e.row) return rows[size_t(e.row - 1)].find(e.text) != std::string::npos;
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(e.text) != std::string::npos; });
    }

    std::string failed(const pc::ScriptItem& e) {
        std::string where = e.row ? "on row " + std::to_string(e.row) : "on the screen";
        return script_.file + ":" + std::to_string(e.line) + ": expected \"" + e.text + "\" " + where;
    }

    void record_screen(const std::string& when) {
        screens_.write("--- screen " + std::to_string(++screen_count_) + ": " + when + " ---\n" +
                       pc::screen_record(m_.mem, m_.kernel->display));
    }

    // Ends the run while the program still runs: the screen on stdout, the program killed.
    int stop(int status, const std::string& why) {
        record_screen("at the end");
        std::fputs(pc::screen_record(m_.mem, m_.kernel->display).c_str(), stdout);
        std::fflush(stdout);
        end_programs();
        std::fprintf(stderr, "orvanpc: %s\n", why.c_str());
        return status;
    }

    void end_programs() {
        if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
        int st;
        while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {}
    }

    // The outermost program has ended with host wait status st.
    int finish(int st, bool channel_open) {
        if (channel_open) {
            // what it said before it ended, then whatever it left behind
            uint8_t buf[65536];
            ssize_t got;
            while ((got = recv(fd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                if (buf[0] == pc::channel::EVENT) message(buf, size_t(got));
            kill(-pid_, SIGKILL);
        }
        record_screen("at the end");
        if (!WIFEXITED(st))
            throw Failure(EXIT_CANNOT_RUN, "the outermost program ended by signal " + std::to_string(WTERMSIG(st)));
        int code = WEXITSTATUS(st);
        events_.write("exit " + std::to_string(code) + "\n");
        for (; next_ < script_.items.size(); ++next_) {
            const pc::ScriptItem& item = script_.items[next_];
            if (item.kind == pc::ScriptItem::expect && !met(item)) {
                std::fputs(pc::screen_record(m_.mem, m_.kernel->display).c_str(), stdout);
                std::fprintf(stderr, "orvanpc: %s\n", failed(item).c_str());
                return EXIT_EXPECTATION;
            }
        }
        std::fprintf(stderr, "errorlevel %d\n", code);
        return EXIT_RAN;
    }
};

}  // namespace

int run_headless(const RunOptions& options) {
    pc::MachineConfig config = pc::load_config(options.dir);
    pc::KeyScript script{options.keys, {}};
    if (!options.keys.empty()) {
        script = pc::parse_key_script(read_text(options.keys, "key script"), options.keys);
        check_script(script, config);
    }
    std::string state = config.folder + "/state";
    StateLock lock;
    if (!lock.take_for_run(state))
        throw Failure(EXIT_CANNOT_RUN, "the machine " + options.dir + " is running already (one run of a machine at a time)");
    pc::ProgramStart start = interpreter(config, options.line);
    pc::boot(config, state);
    pc::Machine& m = pc::map_machine(state);
    HeadlessRun run(options, config, std::move(script), m);
    return run.run(start);
}

}  // namespace orvanpc
