// The commands on the PC's clock: DATE and TIME, as DOS 3.3 has them. Each shows the clock and
// asks for a new value (an empty answer keeps it); given on the command line, the value is set
// at once. A value DOS does not take is "Invalid date" or "Invalid time", and asked for again.
#include <cstdio>
#include <string_view>
#include <vector>

#include "outside/command/command.h"
#include "outside/command/line.h"
#include "pc/text.h"

namespace command {

namespace {

constexpr uint8_t ANSWER_LENGTH = 20;

// Numbers separated by any of the separators, each of 1 to `digits` digits; false for anything
// else, or for more than `most` of them.
bool read_fields(const std::string& text, const char* separators, size_t digits, size_t most,
                 std::vector<int>& out) {
    out.clear();
    size_t i = 0;
    for (;;) {
        size_t start = i;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < digits)
            value = value * 10 + (text[i++] - '0');
        if (i == start || out.size() == most) return false;
        out.push_back(value);
        if (i == text.size()) return true;
        if (std::string_view(separators).find(text[i]) == std::string_view::npos) return false;
        ++i;
    }
}

// mm-dd-yy (or yyyy), with "-", "/" or "." between; 80 to 99 are 1980 to 1999, 00 to 79 2000 to
// 2079. True when DOS took it as the PC's date.
bool set_date_from(const std::string& text) {
    std::vector<int> f;
    if (!read_fields(text, "-/.", 4, 3, f) || f.size() != 3 || f[0] > 12 || f[1] > 31) return false;
    int year = f[2] < 80 ? 2000 + f[2] : f[2] < 100 ? 1900 + f[2] : f[2];
    return dos::set_date({uint16_t(year), uint8_t(f[0]), uint8_t(f[1]), 0});
}

// hh, hh:mm, hh:mm:ss or hh:mm:ss.cc (":" or "." between); what is left out is 0.
bool set_time_from(const std::string& text) {
    std::vector<int> f;
    if (!read_fields(text, ":.", 2, 4, f)) return false;
    f.resize(4, 0);
    return dos::set_time({uint8_t(f[0]), uint8_t(f[1]), uint8_t(f[2]), uint8_t(f[3])});
}

std::string trimmed(const std::string& text) { return pc::trim_end(skip_delimiters(text), " \t"); }

// The value given on the command line, else the question until an answer is taken; an empty
// answer (or the end of a file standard input is redirected to) keeps the clock as it is.
void ask(const char* question, const char* invalid, bool (*take)(const std::string&), const std::string& given) {
    if (!given.empty()) {
        if (take(given)) return;
        say_line(invalid);
    }
    for (;;) {
        say(question);
        std::string answer = trimmed(dos::read_line(ANSWER_LENGTH, false));
        say("\r\n");
        if (answer.empty() || take(answer)) return;
        say_line(invalid);
    }
}

}  // namespace

// DATE [mm-dd-yy]
void date_command(const std::string& arguments) {
    std::string given = trimmed(arguments);
    if (given.empty()) {
        static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
        dos::Date d = dos::today();
        char line[64];
        std::snprintf(line, sizeof line, "Current date is %s %2u-%02u-%04u", weekdays[d.weekday % 7],
                      unsigned(d.month), unsigned(d.day), unsigned(d.year));
        say_line(line);
    }
    ask("Enter new date (mm-dd-yy): ", "Invalid date", set_date_from, given);
}

// TIME [hh:mm:ss.cc]
void time_command(const std::string& arguments) {
    std::string given = trimmed(arguments);
    if (given.empty()) {
        dos::Time t = dos::now();
        char line[64];
        std::snprintf(line, sizeof line, "Current time is %2u:%02u:%02u.%02u", unsigned(t.hour), unsigned(t.minute),
                      unsigned(t.second), unsigned(t.hundredths));
        say_line(line);
    }
    ask("Enter new time: ", "Invalid time", set_time_from, given);
}

}  // namespace command
