/*
 * Sets up the base machine first, because the drive folder and the program stubs are placed inside
 * it.
 */
#include "tests/command/machine_fixture.h"

#include <filesystem>

namespace command_tests {

DosMachine::DosMachine(const std::string& extra_toml)
    : TestMachine(extra_toml.empty() ? "" : testing_support::config_with("", "", "\n" + extra_toml)) {
    std::filesystem::create_directories(path("drives/D"));
    stubs("C:\\", {"COMMAND"});
    stubs("C:\\KIT", {"PCTEST"});
}

}  // namespace command_tests
