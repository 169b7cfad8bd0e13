// A booted machine attached in this process for the tests of the file services: a write-protected
// diskette in A: (GOOD.DAT, and BAD.DAT, which reads with a device error), an empty drive B:, and
// DOS calls made as the services make them, with names in the program's data segment.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "disklib/fileserv.h"
#include "pc/machine.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"

namespace fileserv_test {

// AX = ax with DS:DX at name in the data segment: the library's own.
using orvan::on_name;
// The int 24h vector now.
pc::FarPtr critical_vector();
// The screen as an operator reads it, rows joined by newlines.
std::string screen();

class FileservTest : public ::testing::Test {
protected:
    // more: sections added to the machine.toml ("[netware]", ...)
    explicit FileservTest(const std::string& more = "");
    void SetUp() override;

    testing_support::TestMachine m;
    pc::LocalConsole* console = nullptr;
};

}  // namespace fileserv_test
