/*
 * Supplies machine.toml texts for the START scenarios: the default settings with the caller's
 * sections added and, for mono, the display line exchanged.
 */
#include "tests/start/scenario_fixture.h"

namespace start_test {

const char* const RB4 = "\n[rb4]\ninterrupt = 124\nsegment = 0x2000\nword = 0x0001\n";
const char* const NETWARE = "\n[netware]\nshell = true\n";

std::string machine(const std::string& more, bool mono) {
    if (mono) return testing_support::config_with("display = \"colour\"", "display = \"mono\"", more);
    return testing_support::config_with("", "", more);
}

}  // namespace start_test
