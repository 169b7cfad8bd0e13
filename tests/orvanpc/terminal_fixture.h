// orvanpc on a real terminal for the tests: a private tmux server (its socket in a temporary
// folder of the test) whose one pane runs a shell script, keys typed with send-keys, the picture
// read with capture-pane -e and turned back into cells with their colours.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace testing_support {

// One character cell of the pane. Colours are the terminal's numbers (0-7, 8-15 bright, -1
// the default).
struct PaneCell {
    std::string text = " ";  // the character in UTF-8
    int fg = -1, bg = -1;
    bool bold = false, dim = false, blink = false, underline = false, reverse = false;
};

struct Pane {
    std::vector<std::vector<PaneCell>> cells;  // rows of cells
    // Row r (0-based) as text, trailing blanks removed.
    std::string row(int r) const;
    const PaneCell& at(int r, int c) const;
    bool contains(const std::string& text) const;
};

// capture-pane -e -p output as cells.
Pane parse_pane(const std::string& captured, int rows, int columns);

// How long a test waits for what it expects: far beyond what a run takes on a busy host, since
// a wait ends as soon as its condition holds.
constexpr int WAIT_MS = 30000;

// Polls done until it holds, at most timeout_ms; whether it held.
bool wait_until(const std::function<bool()>& done, int timeout_ms = WAIT_MS);

class TmuxTerminal {
public:
    // Starts the server with a pane of columns x rows running script (a /bin/sh script body),
    // with TERM=term inside. The pane stays as the script left it when it ends.
    TmuxTerminal(const std::string& script, int columns = 80, int rows = 26, const std::string& term = "tmux-256color");
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;

    RunResult tmux(const std::vector<std::string>& args) const;
    // send-keys: tmux key names (Enter, F11, S-F12, C-a, ...), or literal text with type().
    void keys(const std::vector<std::string>& names) const;
    void type(const std::string& text) const;
    void resize(int columns, int rows) const;
    Pane capture() const;
    // A tmux format of the pane (#{cursor_x}, #{cursor_flag}, ...).
    std::string format(const std::string& f) const;
    // Captures until pred holds, at most timeout_ms; the last capture either way. tmux shows what
    // it has read of the programs' output, so a test waits for the whole picture it looks at.
    Pane wait_for(const std::function<bool(const Pane&)>& pred, int timeout_ms = WAIT_MS) const;
    Pane wait_for_text(const std::string& text, int timeout_ms = WAIT_MS) const;
    // Waits until the pane's script has ended and tmux has shown and logged all it wrote.
    bool wait_dead(int timeout_ms = WAIT_MS) const;
    // Everything the pane's programs wrote to the terminal since the server started, as far as
    // it has reached the log (it follows the pane; after wait_dead it is whole).
    std::string output() const;
    // Reads the log until pred holds, at most timeout_ms; the last reading either way.
    std::string wait_for_output(const std::function<bool(const std::string&)>& pred, int timeout_ms = WAIT_MS) const;
    // Whether the log comes to hold these bytes within timeout_ms.
    bool wait_for_sent(const std::string& bytes, int timeout_ms = WAIT_MS) const;
    std::string dir() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string socket_, conf_;
    int rows_, columns_;
};

// A file in a folder of the PC's machine appears; waits until the program took it (deleted).
bool wait_gone(const std::string& path, int timeout_ms = WAIT_MS);

}  // namespace testing_support
