#include "orvanpc/tty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "orvanpc/machine_folder.h"
#include "orvanpc/terminal_keys.h"

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

namespace orvanpc {

namespace {

// What a fatal signal's handler needs to put the terminal back as it was: only async-signal-safe
// calls can run there, so the bytes are ready beforehand.
struct Emergency {
    volatile std::sig_atomic_t active = 0;
    int in_fd = -1, out_fd = -1;
    termios saved{};
    char reset[256] = {};
    size_t reset_size = 0;
};
Emergency emergency;

void restore_and_die(int sig) {
    if (emergency.active) {
        tcsetattr(emergency.in_fd, TCSANOW, &emergency.saved);
        (void)!write(emergency.out_fd, emergency.reset, emergency.reset_size);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// SIGWINCH wakes the run's poll through a pipe; the front-end then reads the new size.
int resize_pipe[2] = {-1, -1};

void on_resize(int) {
    int saved = errno;
    (void)!write(resize_pipe[1], "!", 1);
    errno = saved;
}

// The terminal taken, for the exit handler that gives it back.
Tty* the_tty = nullptr;

}  // namespace

std::string terminal_capability(const char* name) {
    char* s = tigetstr(name);
    return s && s != reinterpret_cast<char*>(-1) ? std::string(s) : std::string();
}

Tty::Tty(const std::string& log_path) {
    // Made before anything of the terminal is taken, so that its failure leaves it as it was.
    if (resize_pipe[0] < 0 && pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Failure(EXIT_CANNOT_RUN, std::string("cannot make a pipe: ") + strerror(errno));
    std::fflush(stdout);
    std::fflush(stderr);
    in_fd_ = fcntl(0, F_DUPFD_CLOEXEC, 3);
    out_fd_ = fcntl(1, F_DUPFD_CLOEXEC, 3);
    for (int fd = 0; fd < 3; ++fd) saved_fds_[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    tcgetattr(in_fd_, &emergency.saved);
    log_fd_ = open(log_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd >= 0) dup2(null_fd, 0), close(null_fd);
    if (log_fd_ >= 0) dup2(log_fd_, 1), dup2(log_fd_, 2);

    // Wide characters need a UTF-8 locale; a terminal that cannot take UTF-8 is rare now.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    out_ = fdopen(out_fd_, "w");
    in_ = fdopen(in_fd_, "r");
    screen_ = out_ && in_ ? newterm(nullptr, out_, in_) : nullptr;
    if (!screen_) {
        give_back_fds();
        const char* term = std::getenv("TERM");
        throw Failure(EXIT_CANNOT_RUN, std::string("cannot draw on this terminal (TERM=") + (term ? term : "") + ")");
    }
    set_term(screen_);
    raw();  // Ctrl-C, Ctrl-S and Ctrl-Z are keys of the PC
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    define_terminal_keys();
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    idlok(stdscr, TRUE);  // whole-screen scrolls go out as scrolls
    set_escdelay(25);     // Esc is a key of its own, not only the start of a sequence

    cursor_style_reset_ = terminal_capability("Se");
    std::string reset = terminal_capability("sgr0") + terminal_capability("cnorm") + cursor_style_reset_ +
                        terminal_capability("rmkx") + terminal_capability("rmcup");
    emergency.reset_size = std::min(reset.size(), sizeof emergency.reset);
    std::memcpy(emergency.reset, reset.data(), emergency.reset_size);
    emergency.in_fd = in_fd_;
    emergency.out_fd = out_fd_;
    emergency.active = 1;
    struct sigaction fatal {};
    fatal.sa_handler = restore_and_die;
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    // Every signal that ends a process by default; the run's own handlers take over SIGINT,
    // SIGTERM and SIGHUP once it serves.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT, SIGINT, SIGTERM, SIGHUP, SIGPIPE,
                    SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR})
        sigaction(sig, &fatal, nullptr);
    struct sigaction resize {};
    resize.sa_handler = on_resize;
    sigaction(SIGWINCH, &resize, nullptr);  // in place of ncurses' own, which only a read would see
    the_tty = this;
    static bool registered = false;
    if (!registered) std::atexit([] { if (the_tty) the_tty->give_back(); });
    registered = true;
}

void Tty::give_back() {
    if (!screen_) return;
    if (!cursor_style_reset_.empty()) send(cursor_style_reset_);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    emergency.active = 0;
    std::fclose(out_);
    std::fclose(in_);
    give_back_fds();
    the_tty = nullptr;
}

std::string Tty::log_text() {
    if (log_fd_ < 0) return "";
    std::string text;
    char buf[4096];
    ssize_t n;
    lseek(log_fd_, 0, SEEK_SET);
    while ((n = read(log_fd_, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    return text;
}

int Tty::resize_fd() const { return resize_pipe[0]; }

bool Tty::resized() {
    char buf[256];
    if (read(resize_pipe[0], buf, sizeof buf) <= 0) return false;
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
    return true;
}

void Tty::send(const std::string& bytes) {
    std::fflush(out_);
    (void)!write(out_fd_, bytes.data(), bytes.size());
}

void Tty::give_back_fds() {
    for (int fd = 0; fd < 3; ++fd)
        if (saved_fds_[fd] >= 0) dup2(saved_fds_[fd], fd), close(saved_fds_[fd]), saved_fds_[fd] = -1;
}

}  // namespace orvanpc
