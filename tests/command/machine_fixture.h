// A machine for COMMAND's scenarios: drive C: with COMMAND in C:\ and PCTEST in C:\KIT, a folder
// for a drive D: that machine.toml may add, and runs through `orvanpc run` with key scripts.
#pragma once
#include <string>

#include "tests/support/machine.h"

namespace command_tests {

using testing_support::Outcome;
using testing_support::typed;

class DosMachine : public testing_support::TestMachine {
public:
    // The default machine.toml with extra_toml added.
    explicit DosMachine(const std::string& extra_toml = "");
};

}  // namespace command_tests
