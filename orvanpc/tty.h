// The process's terminal for the length of an interactive run, in ncurses: raw mode, the
// machine's programs kept off it, and the terminal put back as it was however orvanpc ends (at
// the end of the run, at exit, or on any signal that ends a process). A SIGWINCH is told
// through a descriptor the run's poll waits on.
#pragma once
#include <cstdio>
#include <string>

struct screen;  // ncurses' SCREEN

namespace orvanpc {

// A terminfo string of the terminal, or "" when it has none.
std::string terminal_capability(const char* name);

class Tty {
public:
    // Takes the terminal; the machine's programs' standard output and error go to log_path.
    explicit Tty(const std::string& log_path);
    ~Tty() { give_back(); }
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    // Leaves ncurses, puts the terminal and standard input, output and error back.
    void give_back();
    // What the machine's programs wrote on their standard output and error.
    std::string log_text();

    // The keys typed, and a descriptor readable after a SIGWINCH.
    int input_fd() const { return in_fd_; }
    int resize_fd() const;
    // True when the terminal was resized since the last call; ncurses then has its new size.
    bool resized();

    // Sends bytes past ncurses (after its last update, which it has flushed).
    void send(const std::string& bytes);

private:
    screen* screen_ = nullptr;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    int in_fd_ = -1, out_fd_ = -1, log_fd_ = -1;
    int saved_fds_[3] = {-1, -1, -1};
    std::string cursor_style_reset_;

    void give_back_fds();
};

}  // namespace orvanpc
