#include "tests/start/scenario_fixture.h"

#include <algorithm>
#include <sstream>


namespace start_test {

using testing_support::read_file;
using testing_support::write_file;

const char* const RB4 = "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n";
const char* const NETWARE = "\n[netware]\nshell = true\n";

std::string machine(const std::string& more, bool mono) {
    if (mono) return testing_support::config_with("display = \"colour\"", "display = \"mono\"", more);
    return testing_support::config_with("", "", more);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool Outcome::has_event(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

std::vector<std::string> Outcome::events_starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

void Scenario::SetUp() {
    auto r = testing_support::orvanpc({"stubs", "C:\\", "COMMAND", "START", "PRIMER", "PARMSHOW", "VLXROPTS"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
}

Outcome Scenario::run(const std::string& line, const std::string& keys) {
    std::string keys_file = m.path("keys.txt"), screens_file = m.path("screens.txt"), events_file = m.path("events.txt");
    write_file(keys_file, keys);
    write_file(screens_file, "");
    write_file(events_file, "");
    auto r = testing_support::orvanpc(
        {"run", "--keys", keys_file, "--screens", screens_file, "--events", events_file, "--", line}, m.folder());
    Outcome out;
    out.status = r.status;
    out.out = r.out;
    out.err = r.err;
    std::istringstream screens(read_file(screens_file));
    std::string text;
    std::string current;
    int rows = -1;
    while (std::getline(screens, text)) {
        if (text.rfind("--- screen ", 0) == 0) {
            rows = 0;
            current.clear();
            continue;
        }
        if (rows < 0) continue;
        current += text + "\n";
        if (++rows == 25) {
            out.screens.push_back(current);
            rows = -1;
        }
    }
    std::istringstream events(read_file(events_file));
    while (std::getline(events, text)) out.events.push_back(text);
    return out;
}

}  // namespace start_test
