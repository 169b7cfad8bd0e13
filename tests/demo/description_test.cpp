// Another installation by `orvanpc demo --description FILE`: its stack follows its own first
// data directory's marks, a folder not backed up keeps the archive attribute as DOS writes it,
// and a description with a fault is refused with its line, nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/config.h"
#include "tests/demo/demo_fixture.h"

namespace fs = std::filesystem;
using namespace demo_test;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

const std::string HEAD = "[machine]\nfloppy = \"1.44M\"\n[run]\ninteractive = \"DEMO\"\nunattended = \"VERLIFT\"\n";
const std::string DATA = "[[folder]]\npath = 'C:\\ORVAN\\DATA5'\nfiles = [{ name = \"NOTES.TXT\", lines = [\"x\"] }]\n"
                         "[folder.fixture]\nmodules = [\"GL\", \"PB\"]\n";

}  // namespace

TEST(DemoDescription, AnotherInstallationGetsTheStackOfItsOwnMarks) {
    TempDir dir;
    testing_support::write_file(dir / "demo.toml", HEAD + DATA);
    RunResult r = testing_support::orvanpc({"demo", "--prepare", "--description", dir / "demo.toml", dir / "demo"});
    ASSERT_EQ(r.status, 0) << r.err;
    // PB before GL, as the module table orders them, whatever order the marks are given in
    std::vector<std::string> expected;
    // The names come from the sets' folders, so the test fixes the order of the sets but not how
    // many diskettes each holds. CV and QX are expected although the description names only
    // modules.
    for (const char* code : {"CV", "QX", "PB", "GL"})
        for (const std::string& d : diskettes_of(dir / "demo", code)) expected.push_back(d);
    expected.push_back("diskettes/CV/DISK1");
    pc::MachineConfig config = pc::load_config(dir / "demo");
    std::vector<std::string> stack;
    // The loaded stack holds full host paths. Cutting off the machine's folder and the slash after
    // it leaves names such as diskettes/PB/DISK1, the form diskettes_of gives.
    for (const std::string& host : config.floppies.at(0).stack) stack.push_back(host.substr((dir / "demo").size() + 1));
    EXPECT_EQ(stack, expected);
    EXPECT_EQ(config.floppies[0].type, "1.44M");
    // not backed up: every file as DOS writes one, changed since its last backup
    for (const char* name : {"ORVAN.DAT", "GLCONTRL.DAT", "NOTES.TXT"})
        EXPECT_EQ(dos_attributes(dir / (std::string("demo/drives/C/ORVAN/DATA5/") + name)), 0x20) << name;
}

TEST(DemoDescription, AFaultIsRefusedWithItsLineAndNothingWritten) {
    struct Case {
        // The message has no line number where something is absent from the description as a
        // whole. For the broken [[folder] header only the place is given, which leaves the wording
        // of the syntax error open.
        std::string text, message;
    } cases[] = {
        {"colour = 1\n" + HEAD + DATA, "demo.toml:1: unknown key \"colour\" in the description"},
        {HEAD + DATA + "colour = 1\n", "demo.toml:9: fixture: unknown key colour"},
        {HEAD + "[[folder]]\npath = 'C:\\'\nfiles = [{ name = \"A.DAT\", records = 3, text = \"A\" }]\n" + DATA,
         "demo.toml:8: A.DAT: records, length and text go together"},
        {HEAD + "[[folder]]\npath = 'C:\\'\nfiles = [{ name = \"DOOM.EXE\", program = \"DOOM\" }]\n" + DATA,
         "demo.toml:8: \"DOOM\" is no registered program"},
        {HEAD + "[[folder]]\npath = 'C:\\'\nfiles = [{ name = \"A.TXT\", lines = [\"x\"] },\n{ name = \"a.txt\", size = 1 }]\n" + DATA,
         "demo.toml:9: A.TXT is twice in C:\\"},
        {HEAD + "[[folder]]\npath = 'C:\\'\nfiles = [{ name = \"A.TXT\", lines = [\"long\"], size = 2 }]\n" + DATA,
         "demo.toml:8: A.TXT holds 6 bytes, more than its size"},
        {HEAD + "[[folder]]\npath = 'C:\\'\nfiles = [{ name = \"A.TXT\" }]\n" + DATA,
         "demo.toml:8: A.TXT needs a size, a program, lines or records"},
        {HEAD + "[[folder]]\npath = 'D:\\ORVAN'\n" + DATA, "demo.toml:7: \"D:\\ORVAN\" is no folder of drive C: (say C:\\ORVAN)"},
        {HEAD + "[[folder]]\npath = 'C:\\ORVAN\\DATA5'\n[folder.fixture]\nmodules = [\"XX\"]\n",
         "demo.toml:8: fixture: modules: \"XX\" is no module code here"},
        {HEAD, "demo.toml: no [[folder]] is a data directory with a fixture"},
        {"[machine]\nfloppy = \"360K\"\n" + DATA, "demo.toml:2: floppy: drive A: must take diskettes of more than 600000 bytes"},
        {"[run]\ninteractive = \"DEMO\"\n" + DATA, "demo.toml: [run] names the interactive and the unattended command lines"},
        {HEAD + "[[folder]\n", "demo.toml:6: "},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that nothing left by one can affect the check that demo
        // does not exist in the next.
        TempDir dir;
        testing_support::write_file(dir / "demo.toml", c.text);
        RunResult r = testing_support::orvanpc({"demo", "--prepare", "--description", dir / "demo.toml", dir / "demo"});
        EXPECT_EQ(r.status, 2) << c.text;
        // Joining the message to the folder makes the search demand the description's full path in
        // front of the line number.
        EXPECT_NE(r.err.find(dir / c.message), std::string::npos) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find("; nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "demo")) << c.message;
        EXPECT_EQ(r.out, "");
    }
}
