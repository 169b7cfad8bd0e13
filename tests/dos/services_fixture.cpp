/*
 * Builds the fixture's helpers out of single DOS calls, which need the machine that SetUp boots
 * before each test.
 */
#include "tests/dos/services_fixture.h"

namespace dos_test {

void DosTest::SetUp() { console = &m.boot_here(); }

// A failed ASSERT returns from this helper only; the calling test carries on.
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

std::vector<std::string> DosTest::find_all(const std::string& pattern, uint16_t mask) {
    std::vector<std::string> names;
    // Any error ends the walk, not just running out of names, so a failed first search gives an
    // empty list.
    for (Result res = find_first(pattern, mask); res.ok(); res = find_next()) names.push_back(found().name);
    return names;
}

}  // namespace dos_test
