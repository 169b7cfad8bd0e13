/*
 * Runs a script in the one pane of a private tmux server and lets a test act on it and read it
 * back. What goes in passes through tmux(), which starts one tmux command per call. What comes out
 * arrives by two routes: capture() asks tmux for the current picture, which parse_pane turns into
 * cells, while output() reads a log of the raw bytes. The waiting methods poll one or both routes
 * through wait_until. The constructor must have the log attached before it lets the script begin,
 * or the first bytes would be missing from it.
 */
#include "tests/orvanpc/terminal_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

// The first executable match in PATH order wins; the fallback path is returned without being
// checked.
std::string find_tmux() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (access((d + "/tmux").c_str(), X_OK) == 0) return d + "/tmux";
    return "/usr/bin/tmux";
}

// The pane's script ends by setting the pane's title to this: tmux has read all the script's
// output once the title (and the log) show it.
constexpr char END_TITLE[] = "orvanpc-test-script-ended";

// One SGR sequence's parameters applied to the current look.
void apply_sgr(const std::vector<int>& p, PaneCell& look) {
    // A bare ESC [ m carries no parameters and means the same as ESC [ 0 m.
    if (p.empty()) {
        look = PaneCell{};
        return;
    }
    // Codes apply from left to right, so "0;1;94" clears the look, then sets bold and foreground
    // 94 - 90 + 8 = 12.
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) look = PaneCell{};
        else if (v == 1) look.bold = true;
        else if (v == 2) look.dim = true;
        else if (v == 4) look.underline = true;
        else if (v == 5) look.blink = true;
        else if (v == 7) look.reverse = true;
        else if (v == 22) look.bold = look.dim = false;
        else if (v == 24) look.underline = false;
        else if (v == 25) look.blink = false;
        else if (v == 27) look.reverse = false;
        else if (v >= 30 && v <= 37) look.fg = v - 30;
        else if (v == 39) look.fg = -1;
        else if (v >= 40 && v <= 47) look.bg = v - 40;
        else if (v == 49) look.bg = -1;
        else if (v >= 90 && v <= 97) look.fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) look.bg = v - 100 + 8;
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? look.fg : look.bg) = p[i + 2];
            // Steps over the "5;n" of an indexed colour; otherwise the n of "38;5;1" would be read
            // again as a code and turn on bold.
            i += 2;
        }
    }
}

}  // namespace

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The condition comes before the deadline, so it is tested at least once even with a
        // timeout of 0. A slow check is not cut short and may overrun the timeout.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Pane::row(int r) const {
    std::string s;
    for (const PaneCell& c : cells[size_t(r)]) s += c.text;
    // Only ASCII blanks are trimmed; a no-break space at the end of a row stays. A row of nothing
    // but blanks gives "".
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

const PaneCell& Pane::at(int r, int c) const { return cells[size_t(r)][size_t(c)]; }

// Searches row by row in the trimmed text, so a phrase that wraps onto the next row, or one ending
// in a row's trailing blanks, is not found.
bool Pane::contains(const std::string& text) const {
    for (size_t r = 0; r < cells.size(); ++r)
        if (row(int(r)).find(text) != std::string::npos) return true;
    return false;
}

Pane parse_pane(const std::string& captured, int rows, int columns) {
    Pane pane;
    // Every cell starts as a default blank, so the grid is full size even where the captured lines
    // are short or too few.
    pane.cells.assign(size_t(rows), std::vector<PaneCell>(size_t(columns)));
    // Lives outside the loop because a look holds across line ends until another SGR sequence
    // changes it.
    PaneCell look;
    int r = 0, c = 0;
    for (size_t i = 0; i < captured.size() && r < rows;) {
        unsigned char b = static_cast<unsigned char>(captured[i]);
        if (b == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
            // Finds the letter that ends the sequence. Those ending in anything but 'm' are
            // skipped without taking up a cell.
            size_t end = captured.find_first_of("ABCDEFGHJKSTfmhlrsu", i + 2);
            if (end == std::string::npos) break;
            if (captured[end] == 'm') {
                std::vector<int> params;
                std::stringstream ps(captured.substr(i + 2, end - i - 2));
                std::string part;
                while (std::getline(ps, part, ';')) params.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
                apply_sgr(params, look);
            }
            i = end + 1;
            continue;
        }
        if (b == '\n') {
            ++r;
            c = 0;
            ++i;
            continue;
        }
        // The lead byte gives the length of the UTF-8 character: 0xC3 starts two bytes, 0xE2
        // three. All of them go into one cell.
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        // Characters past the last column are dropped but still consumed, so the next line starts
        // in its proper place.
        if (c < columns) {
            PaneCell cell = look;
            cell.text = captured.substr(i, len);
            pane.cells[size_t(r)][size_t(c)] = cell;
        }
        ++c;
        i += len;
    }
    return pane;
}

TmuxTerminal::TmuxTerminal(const std::string& script, int columns, int rows, const std::string& term)
    : rows_(rows), columns_(columns) {
    // The server's socket lies in the test's own folder: private, and gone with the folder.
    socket_ = dir_ / "tmux.socket";
    conf_ = dir_ / "tmux.conf";
    // With the status line off, the pane has the window's full height.
    write_file(conf_, "set -g default-terminal " + term + "\nset -g status off\n");
    // The script waits until the pane's output is piped to the log; at its end the pane stays
    // as it is (tmux's remain-on-exit would add a line) and its title tells it ended.
    write_file(dir_ / "pane.sh", "#!/bin/sh\nwhile [ ! -e " + dir_ / "go" + " ]; do sleep 0.01; done\n" + script +
                                     "\nprintf '\\033]2;" + END_TITLE + "\\033\\\\'\nexec sleep 3600\n");
    write_file(dir_ / "output.log", "");
    // The session is detached, so no client's size competes with -x and -y.
    RunResult r = tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y", std::to_string(rows), "-e",
                        "LANG=C.UTF-8", "/bin/sh " + dir_ / "pane.sh"});
    if (r.status != 0) throw std::runtime_error("tmux does not start: " + r.err);
    // Every byte the pane's programs send, for the bells and cursor shapes no capture shows.
    r = tmux({"pipe-pane", "-O", "-t", "t", "cat >> " + dir_ / "output.log"});
    if (r.status != 0) throw std::runtime_error("tmux does not pipe the pane: " + r.err);
    write_file(dir_ / "go", "");  // the script may begin (see terminal_test's scripts)
}

// Runs before the members are destroyed, so the socket in dir_ is still there to reach the server
// through.
TmuxTerminal::~TmuxTerminal() { tmux({"kill-server"}); }

// Each call names the same socket, which keeps it apart from any other tmux server of the user.
// The configuration matters only to the call that starts the server.
RunResult TmuxTerminal::tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{find_tmux(), "-u", "-S", socket_, "-f", conf_};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_host(argv);
}

void TmuxTerminal::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args{"send-keys", "-t", "t"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

// With -l tmux looks up no key names: "Enter" arrives as five letters.
void TmuxTerminal::type(const std::string& text) const { tmux({"send-keys", "-t", "t", "-l", text}); }

void TmuxTerminal::resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// Asks tmux for the size each time, since resize() leaves rows_ and columns_ as constructed. These
// serve only when the answer is not a positive number.
Pane TmuxTerminal::capture() const {
    int rows = std::atoi(format("#{pane_height}").c_str()), columns = std::atoi(format("#{pane_width}").c_str());
    if (rows <= 0) rows = rows_;
    if (columns <= 0) columns = columns_;
    return parse_pane(tmux({"capture-pane", "-p", "-e", "-t", "t"}).out, rows, columns);
}

std::string TmuxTerminal::format(const std::string& f) const {
    std::string out = tmux({"display-message", "-p", "-t", "t", f}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

Pane TmuxTerminal::wait_for(const std::function<bool(const Pane&)>& pred, int timeout_ms) const {
    Pane p;
    // Keeps the very capture that pred judged, as a fresh one could already differ. After a
    // timeout it is one that failed pred, so callers still have to check it.
    wait_until([&] { return pred(p = capture()); }, timeout_ms);
    return p;
}

Pane TmuxTerminal::wait_for_text(const std::string& text, int timeout_ms) const {
    return wait_for([&](const Pane& p) { return p.contains(text); }, timeout_ms);
}

// The title comes through the pane's output after everything the script wrote before it, so once
// tmux shows it the picture is whole; once the log holds it, so is the log.
bool TmuxTerminal::wait_dead(int timeout_ms) const {
    // Both are checked because tmux sets the title and cat appends to the log independently;
    // either may come first.
    return wait_until(
        [&] { return format("#{pane_title}") == END_TITLE && output().find(END_TITLE) != std::string::npos; }, timeout_ms);
}

std::string TmuxTerminal::output() const { return read_file(dir_ / "output.log"); }

std::string TmuxTerminal::wait_for_output(const std::function<bool(const std::string&)>& pred, int timeout_ms) const {
    std::string out;
    wait_until([&] { return pred(out = output()); }, timeout_ms);
    return out;
}

// Searches the log from its beginning, so bytes sent before this call count as well.
bool TmuxTerminal::wait_for_sent(const std::string& bytes, int timeout_ms) const {
    return wait_until([&] { return output().find(bytes) != std::string::npos; }, timeout_ms);
}

// Also true at once for a path that never existed, so the file must be written before waiting.
bool wait_gone(const std::string& path, int timeout_ms) {
    return wait_until([&] { return !exists(path); }, timeout_ms);
}

}  // namespace testing_support
