/*
 * Turns the text records of a run into screens and event lines and answers questions about them.
 * parse_screens cuts the screen record at its header lines, using lines_of; Screen then looks up
 * text by row and column, and Outcome searches the events and picks the last screen. Lookups that
 * find nothing return an empty or zero result and do not throw.
 */
#include "tests/support/records.h"

#include <algorithm>
#include <sstream>

namespace testing_support {

namespace {

constexpr int ROWS = 25;
const std::string HEADER = "--- screen ";
const std::string BEFORE = ": before ";
const std::string HEADER_END = " ---";

}  // namespace

const std::string& Screen::row(int n) const {
    // The static empty string gives a row out of range something lasting to refer to.
    static const std::string none;
    return n >= 1 && size_t(n) <= rows.size() ? rows[size_t(n - 1)] : none;
}

bool Screen::shows(int row_number, int column, const std::string& text) const {
    const std::string& r = row(row_number);
    // Column 5 is offset 4, so "Done" needs a row of at least 8 characters. The length is tested
    // first because compare throws when the offset lies past the row's end.
    size_t at = size_t(std::max(column, 1) - 1);
    return r.size() >= at + text.size() && r.compare(at, text.size(), text) == 0;
}

bool Screen::contains(const std::string& text) const { return this->text().find(text) != std::string::npos; }

int Screen::row_of(const std::string& text) const {
    auto it = std::find(rows.begin(), rows.end(), text);
    return it == rows.end() ? 0 : int(it - rows.begin()) + 1;
}

std::string Screen::text() const {
    std::string t;
    for (const std::string& r : rows) t += r + "\n";
    return t;
}

std::ostream& operator<<(std::ostream& out, const Screen& s) {
    return out << "--- screen" << (s.before.empty() ? "" : " before " + s.before) << " ---\n" << s.text();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A last line without a newline still counts, while a closing newline adds no empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<Screen> parse_screens(const std::string& record) {
    std::vector<Screen> screens;
    for (const std::string& line : lines_of(record)) {
        if (line.rfind(HEADER, 0) == 0) {
            Screen s;
            size_t key = line.find(BEFORE);
            if (key != std::string::npos) key += BEFORE.size();
            // For "--- screen 3: before ENTER ---" key is 12 + 9 = 21 and the length 30, which
            // leaves 30 - 21 - 4 = 5 characters, "ENTER". The test keeps the unsigned subtraction
            // from wrapping on a line cut short.
            if (key != std::string::npos && line.size() >= key + HEADER_END.size())
                s.before = line.substr(key, line.size() - key - HEADER_END.size());
            screens.push_back(s);
        } else if (!screens.empty() && screens.back().rows.size() < ROWS) {
            // Lines ahead of the first header and lines after a screen's 25th row belong to no
            // screen and are dropped.
            screens.back().rows.push_back(line);
        }
    }
    return screens;
}

const Screen& Outcome::last() const {
    static const Screen blank{"", std::vector<std::string>(ROWS)};
    // The blank screen is static and outlives the call; a recorded one lives in this Outcome, so
    // the reference must not be kept longer than it.
    return screens.empty() ? blank : screens.back();
}

bool Outcome::has_event(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

std::vector<std::string> Outcome::events_starting(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0) found.push_back(e);
    return found;
}

// Whole lines are counted, so an event that merely starts with the text does not add to the
// number.
int Outcome::count(const std::string& event) const { return int(std::count(events.begin(), events.end(), event)); }

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "orvanpc run ended with " << o.status << "\n";
    if (!o.err.empty()) out << "stderr:\n" << o.err;
    if (!o.out.empty()) out << "stdout:\n" << o.out;
    return out << o.last();
}

}  // namespace testing_support
