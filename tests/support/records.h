// What a headless run leaves, read back: the screen record as screens of 25 rows, the event record
// as its lines, with the exit status and the output of orvanpc.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// One screen of the screen record, or the screen of a machine attached in this process.
struct Screen {
    std::string before;             // the key it was recorded before, as the record names it; "" at the end
    std::vector<std::string> rows;  // 25 rows, trailing blanks removed

    // Row n (from 1); "" for a row the screen does not have.
    const std::string& row(int n) const;
    // Row `row` holds text from column `column` on (both from 1).
    bool shows(int row, int column, const std::string& text) const;
    // The screen holds text, which may run over rows joined by "\n".
    bool contains(const std::string& text) const;
    // The row (from 1) whose whole text is this, 0 when none.
    int row_of(const std::string& text) const;
    // Each row followed by "\n".
    std::string text() const;
};
std::ostream& operator<<(std::ostream& out, const Screen& s);

// A screen record (`--- screen N: before KEY ---` or `--- screen N: at the end ---`, 25 rows) as
// its screens, in order.
std::vector<Screen> parse_screens(const std::string& record);
// A text as its lines, without their ends.
std::vector<std::string> lines_of(const std::string& text);

// The outcome of one `orvanpc run`.
struct Outcome {
    int status = -1;  // orvanpc's exit status
    std::string out, err;
    std::vector<Screen> screens;
    std::vector<std::string> events;
    std::string screen_record, event_record;  // the records as written

    // The last screen recorded (an empty screen when there is none).
    const Screen& last() const;
    bool has_event(const std::string& event) const;
    // The events that start with prefix, in order.
    std::vector<std::string> events_starting(const std::string& prefix) const;
    int count(const std::string& event) const;
    int beeps() const { return count("beep"); }
    std::vector<std::string> tones() const { return events_starting("tone "); }
};
// The status, stderr, stdout and the last screen: what a failed expectation wants to show.
std::ostream& operator<<(std::ostream& out, const Outcome& o);

}  // namespace testing_support
