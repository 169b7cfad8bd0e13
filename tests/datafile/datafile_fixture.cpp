/*
 * Gives each test a booted machine and fresh access state, with two routes to the records.
 * access() goes through FILE_ACCESS and the global data and lib, while write_disk() and disk()
 * handle the host file directly, so each route can check the other. File numbers are closed before
 * and after every test.
 */
#include "tests/datafile/datafile_fixture.h"

#include <filesystem>

#include "common/datafile.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/runerror.h"
#include "common/startup.h"

namespace datafile_test {

using namespace orvan;

std::string record_of(const std::string& fill) {
    std::string r(SYSTEM_RECORD_LENGTH, ' ');
    // Fill repeats: "abc" puts a at index 9 and again at 12. Empty fill leaves blanks and avoids a
    // modulo by zero.
    for (size_t i = 9; i < r.size() && !fill.empty(); ++i) r[i] = fill[(i - 9) % fill.size()];
    return r;
}

std::string scrambled(std::string record, uint8_t key) {
    if (key == 0) return record;
    scramble_record(record, key);
    return record;
}

int error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

void DataFileTest::SetUp() {
    console = &m.boot_here();
    std::filesystem::create_directories(m.drive_c() + "/DATA");
    CLOSE_ALL();
    data = DataAccess{};
    lib = Library{};
    lib.OP_ID = "999";
    shared = SharedVars{};
    shared.DATADRV = "C:\\DATA\\";
}

void DataFileTest::TearDown() { CLOSE_ALL(); }

void DataFileTest::access(int16_t op) {
    lib.FILE_OP = op;
    FILE_ACCESS();
}

void DataFileTest::write_disk(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    testing_support::write_file(host_file(), bytes);
}

std::string DataFileTest::disk() const { return testing_support::read_file(host_file()); }

std::string DataFileTest::disk_record(int n) const {
    std::string all = disk();
    size_t at = size_t(n - 1) * SYSTEM_RECORD_LENGTH;
    // Record 5 of a 1600-byte file ends exactly at 1600 and counts; a partial record gives "".
    return at + SYSTEM_RECORD_LENGTH <= all.size() ? all.substr(at, SYSTEM_RECORD_LENGTH) : "";
}

}  // namespace datafile_test
