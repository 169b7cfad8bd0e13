/*
 * Turns a test's arguments into DOS register sets and makes the calls with them, so that a test
 * sees what a program would. Names, buffers and the find record lie at fixed places in one data
 * segment, and the next call that uses a place overwrites it. The thin wrappers return the
 * registers as a Result, from which a test reads the carry flag and AX. SetUp must have booted the
 * machine before the first call.
 */
#include "tests/dos/services_fixture.h"


namespace dos_test {

using pc::DATA_SEGMENT;

void DosTest::SetUp() { console = &m.boot_here(); }

Result DosTest::call(pc::Regs r) { return {dos_calls::dos(r)}; }

Result DosTest::named(uint16_t ax, const std::string& name, uint16_t cx) { return {dos_calls::named(ax, name, cx)}; }

// Both names must be in memory at once, hence a second place for the new one.
Result DosTest::rename(const std::string& from, const std::string& to) {
    mem().write_asciiz(DATA_SEGMENT, NAME2_AT, to);
    mem().write_asciiz(DATA_SEGMENT, NAME_AT, from);
    pc::Regs r;
    r.ax = 0x5600;
    r.ds = DATA_SEGMENT;
    r.dx = NAME_AT;
    r.es = DATA_SEGMENT;
    r.di = NAME2_AT;
    return call(r);
}

Result DosTest::close(uint16_t h) { return {dos_calls::close_handle(h)}; }

// The count goes into CX, so bytes must be shorter than 64K. An empty string makes a write of zero
// bytes, which in DOS cuts or extends the file at its current position.
Result DosTest::write(uint16_t h, const std::string& bytes) {
    mem().write(DATA_SEGMENT, BUFFER_AT, bytes.data(), bytes.size());
    pc::Regs r;
    r.ax = 0x4000;
    r.bx = h;
    r.cx = uint16_t(bytes.size());
    r.ds = DATA_SEGMENT;
    r.dx = BUFFER_AT;
    return call(r);
}

// A failed read leaves into alone; a good one resizes it to the count in AX, which is less than n
// near the end of the file and 0 at the end.
Result DosTest::read(uint16_t h, uint16_t n, std::string* into) {
    pc::Regs r;
    r.ax = 0x3F00;
    r.bx = h;
    r.cx = n;
    r.ds = DATA_SEGMENT;
    r.dx = BUFFER_AT;
    Result res = call(r);
    if (into && res.ok()) {
        into->assign(res.r.ax, '\0');
        mem().read(DATA_SEGMENT, BUFFER_AT, into->data(), res.r.ax);
    }
    return res;
}

// The signed offset is split over CX:DX: -2 goes in as FFFFh:FFFEh.
Result DosTest::seek(uint16_t h, uint8_t origin, int32_t offset) {
    pc::Regs r;
    r.ax = uint16_t(0x4200 | origin);
    r.bx = h;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    return call(r);
}

// A failed ASSERT returns from this helper only; the calling test runs on.
void DosTest::make_file(const std::string& name, const std::string& bytes) {
    Result c = create(name);
    ASSERT_TRUE(c.ok()) << name << ": error " << c.error();
    ASSERT_EQ(write(c.r.ax, bytes).r.ax, bytes.size());
    ASSERT_TRUE(close(c.r.ax).ok());
}

uint8_t DosTest::attributes_of(const std::string& name) {
    Result a = named(0x4300, name);
    EXPECT_TRUE(a.ok()) << name << ": error " << a.error();
    return uint8_t(a.r.cx);
}

// The DTA is set first because DOS writes the record there, and find_next continues from that same
// record.
Result DosTest::find_first(const std::string& pattern, uint16_t mask) {
    dos_calls::set_dta();
    return named(0x4E00, pattern, mask);
}

Result DosTest::find_next() {
    pc::Regs r;
    r.ax = 0x4F00;
    return call(r);
}

// Picks the fields out of the 43-byte find record, low byte first: size bytes 2C 01 00 00 give
// 300. The name ends at its zero byte or at the end of the record.
Found DosTest::found() {
    Found f;
    uint8_t rec[43];
    mem().read(DATA_SEGMENT, DTA_AT, rec, sizeof rec);
    f.attr = rec[21];
    f.time = uint16_t(rec[22] | rec[23] << 8);
    f.date = uint16_t(rec[24] | rec[25] << 8);
    // The top byte is widened before its shift, since a value of 80h or more would not fit a
    // signed int.
    f.size = uint32_t(rec[26] | rec[27] << 8 | rec[28] << 16 | uint32_t(rec[29]) << 24);
    for (int i = 30; i < 43 && rec[i]; ++i) f.name.push_back(char(rec[i]));
    return f;
}

// Each name is copied out before find_next overwrites the record; the first failing call ends the
// search.
std::vector<std::string> DosTest::find_all(const std::string& pattern, uint16_t mask) {
    std::vector<std::string> names;
    for (Result res = find_first(pattern, mask); res.ok(); res = find_next()) names.push_back(found().name);
    return names;
}

// The handler keeps a pointer to this recorder, which must outlive any critical error. It reads
// answer at each call, so a test may change it after installing.
void CriticalRecorder::install() {
    pc::Machine& m = pc::machine();
    m.mem.set_vector(0x24, pc::host_address([this](pc::Regs& r) {
        codes.push_back(r.di & 0xFF);
        r.set_al(answer);
    }));
}

}  // namespace dos_test
