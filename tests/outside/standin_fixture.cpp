#include "tests/outside/standin_fixture.h"

#include <stdexcept>

#include "tests/support/dos_calls.h"

namespace outside_test {

using namespace dos_calls;

void StandInTest::SetUp() {
    m.boot_here();
    for (const char* file : {"PKXARC.COM", "TWO23.EXE", "RB4.COM", "MARK.COM", "RELEASE.COM", "VLXREIDX.EXE",
                             "MAKEBAT.EXE", "START.EXE", "PCTEST.EXE"}) {
        std::string name(file);
        m.stub("C:\\KIT\\" + name, name.substr(0, name.find('.')));
    }
}

int StandInTest::run(const std::string& program, const std::string& tail, const std::string& dir) {
    if (named(0x3B00, "C:" + dir).carry()) throw std::runtime_error("no folder C:" + dir);
    pc::Regs drive;
    drive.ax = 0x0E00;
    drive.dx = 2;  // C:
    dos(drive);
    // A DOS command tail begins with the blank after the program name, so TOOLS is passed with one
    // put before it, while an empty tail stays empty.
    pc::Regs started = exec("C:\\KIT\\" + program, tail.empty() || tail[0] == ' ' ? tail : " " + tail);
    if (started.carry())
        throw std::runtime_error("cannot run " + program + ": DOS error " + std::to_string(started.ax));
    pc::Regs end = child_end();
    exit_type_ = end.ah();
    return end.al();
}

int StandInTest::exit_type() { return exit_type_; }

std::string StandInTest::screen() const { return testing_support::Screen{"", testing_support::screen_rows()}.text(); }

uint16_t StandInTest::free_paragraphs() {
    pc::Regs r;
    r.ax = 0x4800;
    // FFFFh paragraphs are more than DOS can have free, so the call fails and BX comes back with
    // the largest free block.
    r.bx = 0xFFFF;
    return dos(r).bx;
}

std::vector<pc::FarPtr> StandInTest::vectors() {
    std::vector<pc::FarPtr> table;
    for (int n = 0; n < 256; ++n) table.push_back(mem().vector(uint8_t(n)));
    return table;
}

}  // namespace outside_test
