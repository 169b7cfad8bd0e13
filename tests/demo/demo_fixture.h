// The demo installation for the tests: `orvanpc demo --prepare` into a test machine's folder, so
// that the machine runs as the support library runs any, and orvanpc from a folder of the
// build's programs without some of them, as if they were not built.
#pragma once
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/machine.h"

namespace demo_test {

// The data directories of the installation.
inline const std::vector<std::string> DATA_DIRS = {"C:\\ORVAN\\DATA0", "C:\\ORVAN\\DATA1", "C:\\ORVAN\\DATA2"};

// A test machine whose folder holds the demo installation that `orvanpc demo --prepare` made.
class DemoMachine : public testing_support::TestMachine {
public:
    DemoMachine();
    testing_support::RunResult prepared;  // what --prepare said
};

// A folder of links to the build's programs without the named ones, for orvanpc run from it.
class BinWithout {
public:
    explicit BinWithout(const std::vector<std::string>& programs);
    std::string path() const { return dir_.path(); }

private:
    testing_support::TempDir dir_;
};

// The diskettes of a set in the sets' folder of a machine, in their order, as machine.toml
// names them ("diskettes/QX/DISK1", ...).
std::vector<std::string> diskettes_of(const std::string& machine_dir, const std::string& code);

// The DOS attributes of a host file as the PC reads them.
uint8_t dos_attributes(const std::string& host);

}  // namespace demo_test
