#include "tests/auditr/scenario_fixture.h"

#include <cmath>
#include <sstream>

#include "tools/fixture.h"

namespace auditr_test {

using testing_support::read_file;
using testing_support::write_file;

bool Screen::shows(int row, int column, const std::string& text) const {
    const std::string& r = rows.at(size_t(row - 1));
    return r.size() >= size_t(column - 1) + text.size() && r.compare(size_t(column - 1), text.size(), text) == 0;
}

bool Screen::contains(const std::string& text) const {
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

int Outcome::beeps() const {
    int n = 0;
    for (const std::string& e : events) n += e == "beep";
    return n;
}

int centred(const std::string& text) { return std::max(1, int(std::floor(40 - double(text.size()) / 2))); }

void AuditrScenario::SetUp() {
    auto r = testing_support::orvanpc({"stubs", "C:\\", "COMMAND", "AUDITR"}, m.folder());
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string AuditrScenario::folder(const std::string& name, const std::string& description) {
    std::string dir = host(name);
    fixture::DataFolder d = fixture::parse_description(description);
    for (const std::string& file : fixture::write_data_folder(dir, d)) {
        std::string path = dir + "/" + file;
        written[path] = read_file(path);
    }
    return "C:\\" + name + "\\";
}

void AuditrScenario::ok_ok(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write_file(host("OK.OK"), text);
}

bool AuditrScenario::ok_ok_exists() const { return testing_support::exists(host("OK.OK")); }

Outcome AuditrScenario::run(const std::string& keys) {
    std::string keys_file = m.path("keys.txt"), screens_file = m.path("screens.txt"), events_file = m.path("events.txt");
    write_file(keys_file, keys);
    write_file(screens_file, "");
    write_file(events_file, "");
    auto r = testing_support::orvanpc(
        {"run", "--keys", keys_file, "--screens", screens_file, "--events", events_file, "--", "AUDITR"}, m.folder());
    Outcome out;
    out.status = r.status;
    out.out = r.out;
    out.err = r.err;
    std::istringstream screens(read_file(screens_file));
    std::string line;
    while (std::getline(screens, line)) {
        if (line.rfind("--- screen ", 0) == 0) {
            Screen s;
            size_t before = line.find(": before ");
            if (before != std::string::npos) s.before = line.substr(before + 9, line.size() - before - 9 - 4);
            out.screens.push_back(s);
            continue;
        }
        if (!out.screens.empty() && out.screens.back().rows.size() < 25) out.screens.back().rows.push_back(line);
    }
    std::istringstream events(read_file(events_file));
    while (std::getline(events, line)) out.events.push_back(line);
    return out;
}

void AuditrScenario::expect_files_unchanged() const {
    for (const auto& [path, bytes] : written) EXPECT_EQ(read_file(path), bytes) << path << " was changed";
}

Outcome AuditrScenario::check(const std::string& description, const std::string& keys) {
    ok_ok({folder("DATA", description)});
    Outcome out = run(keys);
    EXPECT_EQ(out.status, 0) << out.err << out.out;
    expect_files_unchanged();
    return out;
}

}  // namespace auditr_test
