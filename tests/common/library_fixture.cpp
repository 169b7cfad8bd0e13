/*
 * Boots a machine inside the test process, feeds it keys and reads its screen back. SetUp boots
 * first, then gives the machine a RecordingConsole and resets the library's program-wide
 * variables, so that a test does not start with what an earlier one left there. The key helpers
 * queue keys on that console, except those typed ahead, which go to the BIOS buffer. Before a
 * queued key is delivered the console stores the screen, and the before-key methods look it up
 * there.
 */
#include "tests/common/library_fixture.h"

#include <algorithm>

#include "common/console.h"
#include "common/files.h"
#include "common/parmblock.h"
#include "common/startup.h"
#include "pc/bios/bios.h"
#include "pc/keyscript.h"
#include "pc/memory.h"
#include "pc/screen_text.h"

namespace library_test {

const char* const RB4_AT_124 = "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n";

std::string machine_with(const std::string& more) { return testing_support::config_with("", "", more); }

std::string mono_machine(const std::string& more) {
    return testing_support::config_with("display = \"colour\"", "display = \"mono\"", more);
}

namespace {

pc::Key key_named(const std::string& name) {
    if (auto k = pc::named_key(name)) return *k;
    return pc::character_key(static_cast<uint8_t>(name[0]));
}

}  // namespace

bool RecordingConsole::wait_key() {
    if (!keys.empty()) {
        // The pictures are taken before the base class hands over the key and only while the queue
        // holds one, so entry n of the three lists belongs to the n-th key, counted from 0.
        screens.push_back(pc::screen_record(pc::machine().mem, pc::machine().kernel->display));
        attributes.push_back(pc::attribute_rows(pc::machine().mem, pc::machine().kernel->display));
        cursors.push_back(pc::machine().mem.read8(pc::bda::CURSOR_START) << 8 | pc::machine().mem.read8(pc::bda::CURSOR_END));
    }
    return LocalConsole::wait_key();
}

std::string LibraryTest::screen_before_key(size_t n) const {
    return n < console->screens.size() ? console->screens[n] : "(no key " + std::to_string(n) + " was read)";
}

int LibraryTest::attribute_before_key(size_t n, int row, int column) const {
    // An attribute is a byte, so -1 cannot be mistaken for one when fewer keys were read.
    if (n >= console->attributes.size()) return -1;
    // Each cell has two hex digits: column 3 is read from index 4.
    return std::stoi(console->attributes[n][size_t(row - 1)].substr(size_t(2 * (column - 1)), 2), nullptr, 16);
}

void LibraryTest::SetUp() {
    m.boot_here();
    auto recording = std::make_unique<RecordingConsole>();
    // The raw pointer has to be taken before the move, which leaves recording empty; from then on
    // the machine owns the console.
    console = recording.get();
    pc::machine().console = std::move(recording);
    orvan::lib = orvan::Library{};
    orvan::shared = orvan::SharedVars{};
    orvan::COLOR(7, 0);
    for (int n = 1; n <= 10; ++n) orvan::KEY(n, "");
}

void LibraryTest::TearDown() { orvan::CLOSE_ALL(); }

void LibraryTest::keys(const std::vector<std::string>& names) {
    for (const std::string& n : names) console->keys.push_back(key_named(n));
}

void LibraryTest::typed(const std::string& text) {
    for (char c : text) console->keys.push_back(pc::character_key(static_cast<uint8_t>(c)));
}

void LibraryTest::type_ahead(const std::vector<std::string>& names) {
    for (const std::string& n : names) pc::key_put(key_named(n));
}

std::string LibraryTest::row(int n) {
    return pc::trim_row(pc::screen_rows(pc::machine().mem, pc::machine().kernel->display)[size_t(n - 1)]);
}

int LibraryTest::attribute(int row, int column) {
    std::string hex = pc::attribute_rows(pc::machine().mem, pc::machine().kernel->display)[size_t(row - 1)];
    return std::stoi(hex.substr(size_t(2 * (column - 1)), 2), nullptr, 16);
}

std::string LibraryTest::screen() { return pc::screen_record(pc::machine().mem, pc::machine().kernel->display); }

int LibraryTest::beeps() const { return int(std::count(console->events.begin(), console->events.end(), "beep")); }

}  // namespace library_test
