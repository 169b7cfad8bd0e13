#include "tests/outside/standin_fixture.h"

#include <stdexcept>

#include "pc/process/programs.h"

namespace outside_test {

using pc::DATA_SEGMENT;

namespace {

pc::Regs dos(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}

constexpr uint16_t NAME_AT = 0x0000, TAIL_AT = 0x0100, PARAMS_AT = 0x0200;

}  // namespace

void StandInTest::SetUp() {
    m.boot_here();
    for (const char* file : {"PKXARC.COM", "TWO23.EXE", "RB4.COM", "MARK.COM", "RELEASE.COM", "VLXREIDX.EXE",
                             "MAKEBAT.EXE", "START.EXE", "PCTEST.EXE"}) {
        std::string name(file);
        put("KIT/" + name, pc::stub_text(name.substr(0, name.find('.'))));
    }
}

int StandInTest::run(const std::string& program, const std::string& tail, const std::string& dir) {
    mem().write_asciiz(DATA_SEGMENT, NAME_AT, "C:" + dir);
    pc::Regs cd;
    cd.ax = 0x3B00;
    cd.ds = DATA_SEGMENT;
    cd.dx = NAME_AT;
    if (dos(cd).carry()) throw std::runtime_error("no folder C:" + dir);
    pc::Regs drive;
    drive.ax = 0x0E00;
    drive.dx = 2;  // C:
    dos(drive);

    std::string t = tail.empty() || tail[0] == ' ' ? tail : " " + tail;
    mem().write8(DATA_SEGMENT, TAIL_AT, uint8_t(t.size()));
    mem().write(DATA_SEGMENT, TAIL_AT + 1, t.data(), t.size());
    mem().write8(DATA_SEGMENT, uint16_t(TAIL_AT + 1 + t.size()), 0x0D);
    mem().write16(DATA_SEGMENT, PARAMS_AT, 0);
    mem().write16(DATA_SEGMENT, PARAMS_AT + 2, TAIL_AT);
    mem().write16(DATA_SEGMENT, PARAMS_AT + 4, DATA_SEGMENT);
    mem().write_asciiz(DATA_SEGMENT, NAME_AT, "C:\\KIT\\" + program);
    pc::Regs exec;
    exec.ax = 0x4B00;
    exec.ds = DATA_SEGMENT;
    exec.dx = NAME_AT;
    exec.es = DATA_SEGMENT;
    exec.bx = PARAMS_AT;
    exec = dos(exec);
    if (exec.carry()) throw std::runtime_error("cannot run " + program + ": DOS error " + std::to_string(exec.ax));
    pc::Regs code;
    code.ax = 0x4D00;
    code = dos(code);
    exit_type_ = code.ah();
    return code.al();
}

int StandInTest::exit_type() { return exit_type_; }

std::string StandInTest::screen() const {
    std::string text;
    for (const std::string& row : testing_support::screen_rows()) text += row + "\n";
    return text;
}

uint16_t StandInTest::free_paragraphs() {
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    return dos(r).bx;
}

std::vector<pc::FarPtr> StandInTest::vectors() {
    std::vector<pc::FarPtr> table;
    for (int n = 0; n < 256; ++n) table.push_back(mem().vector(uint8_t(n)));
    return table;
}

}  // namespace outside_test
