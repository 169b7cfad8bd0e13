/*
 * Builds the data folders of a scenario and keeps a copy of the bytes written, so that a later
 * comparison can show whether a run changed them.
 */
#include "tests/auditr/scenario_fixture.h"

#include <cmath>

#include "tools/fixture.h"

namespace auditr_test {

using testing_support::read_file;

// Halving as a double lets odd lengths floor: 41 gives 19, where integer division would give 20.
// Texts of 79 or more are held at column 1.
int centred(const std::string& text) { return std::max(1, int(std::floor(40 - double(text.size()) / 2))); }

std::string AuditrScenario::folder(const std::string& name, const std::string& description) {
    std::string dir = m.host("C:\\" + name);
    fixture::DataFolder d = fixture::parse_description(description);
    for (const std::string& file : fixture::write_data_folder(dir, d)) {
        std::string path = dir + "/" + file;
        // The bytes are read back from disk, so the later comparison is against what was really
        // stored.
        written[path] = read_file(path);
    }
    return "C:\\" + name + "\\";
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
