// orvanpc's command line: help for every command, the version, and bad usage told as such (status
// 2, a reason and the command's usage on stderr, nothing on stdout).
#include <gtest/gtest.h>

#include "tests/support/harness.h"

using namespace testing_support;

namespace {

// Runs the built program with each word as an argument of its own. An empty list runs it with no
// arguments, which is a case of bad usage below.
RunResult orvanpc_words(const std::vector<std::string>& words) {
    std::vector<std::string> argv{bin_dir() + "/orvanpc"};
    argv.insert(argv.end(), words.begin(), words.end());
    return run_host(argv);
}

}  // namespace

TEST(CommandLine, EveryCommandHasItsHelpWithAnExample) {
    // A command inside another is a list of two words, so the same loop builds "help fixture dump"
    // and "fixture dump --help" from one entry.
    const std::vector<std::vector<std::string>> commands = {
        {"new"},    {"stubs"}, {"run"},     {"insert"},           {"eject"},          {"screen"},
        {"demo"},   {"help"},  {"fixture"}, {"fixture", "write"}, {"fixture", "dump"}, {"snapshot"},
        {"restore"}, {"snapshots"},
    };
    RunResult all = orvanpc_words({"help"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(orvanpc_words({"--help"}).out, all.out);
    for (const auto& command : commands) {
        std::string name = "orvanpc";
        for (const std::string& w : command) name += " " + w;
        std::vector<std::string> help{"help"};
        help.insert(help.end(), command.begin(), command.end());
        RunResult r = orvanpc_words(help);
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.err, "");
        // The usage must start right after the first line break, that is on the second line. A
        // missing usage cannot pass: find then gives npos, which differs from the position after a
        // line break and from the 0 that npos + 1 wraps to.
        EXPECT_EQ(r.out.find("Usage: " + name + " "), r.out.find('\n') + 1) << r.out;
        EXPECT_NE(r.out.find("Example:\n  " + name + " "), std::string::npos) << r.out;
        // the same as COMMAND --help
        std::vector<std::string> flag = command;
        flag.push_back("--help");
        EXPECT_EQ(orvanpc_words(flag).out, r.out) << name;
        // Only commands of one word are looked for in the general help, each indented by two
        // blanks; "fixture write" and "fixture dump" are left out of this check.
        if (command.size() == 1) {
            EXPECT_NE(all.out.find("\n  " + command[0] + " "), std::string::npos) << command[0];
        }
    }
    // each option of run is told
    RunResult run = orvanpc_words({"run", "-h"});
    // Each option is looked for together with the name of its value, as the help prints it.
    for (const char* option : {"-m,--machine DIR", "--keys FILE", "--screens FILE", "--events FILE", "--pngs DIR", "--quiet"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, TheVersion) {
    RunResult r = orvanpc_words({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "orvanpc 1.0\n");
}

TEST(CommandLine, BadUsageIsStatusTwoWithAReason) {
    // The usage shown is that of the innermost command recognised: "fixture dump" without its file
    // shows the usage of fixture dump, while "fixture shuffle" shows that of fixture. An option
    // given in its short form is named by the long one, so "run -m" complains of --machine.
    struct Case {
        std::vector<std::string> words;
        std::string message;
        std::string usage;
    } cases[] = {
        {{}, "no command given", "orvanpc [OPTIONS] COMMAND"},
        {{"nope"}, "unknown command nope", "orvanpc [OPTIONS] COMMAND"},
        {{"--colour"}, "unknown option --colour", "orvanpc [OPTIONS] COMMAND"},
        {{"run", "--colour"}, "unknown option --colour", "orvanpc run [OPTIONS] [LINE...]"},
        {{"run", "-m"}, "--machine needs a value", "orvanpc run [OPTIONS] [LINE...]"},
        {{"new"}, "too few arguments: DIR is required", "orvanpc new [OPTIONS] DIR"},
        {{"new", "a", "b"}, "too many arguments: b", "orvanpc new [OPTIONS] DIR"},
        {{"insert", "A:"}, "too few arguments: PATH is required", "orvanpc insert [OPTIONS] DRIVE PATH"},
        {{"insert", "A", "x"}, "DRIVE: \"A\" is no drive (say A:)", "orvanpc insert [OPTIONS] DRIVE PATH"},
        {{"eject", "A:", "--attrs"}, "unknown option --attrs", "orvanpc eject [OPTIONS] DRIVE"},
        {{"screen", "--png"}, "--png needs a value", "orvanpc screen [OPTIONS]"},
        {{"fixture"}, "no command given", "orvanpc fixture [OPTIONS] COMMAND"},
        {{"fixture", "shuffle"}, "unknown command shuffle", "orvanpc fixture [OPTIONS] COMMAND"},
        {{"fixture", "dump"}, "too few arguments: FILE is required", "orvanpc fixture dump [OPTIONS] FILE"},
    };
    for (const Case& c : cases) {
        RunResult r = orvanpc_words(c.words);
        // The first case has no words, so words[0] may not be read for the failure text.
        std::string line = c.words.empty() ? "" : c.words[0];
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.out, "") << line;
        // The reason must be the entire first line of stderr.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "orvanpc: " + c.message) << line;
        // The line breaks on both sides demand a full line after the reason, so a longer usage
        // that merely begins the same way fails.
        EXPECT_NE(r.err.find("\nUsage: " + c.usage + "\n"), std::string::npos) << r.err;
    }
    RunResult r = orvanpc_words({"help", "fixture", "nope"});
    EXPECT_EQ(r.status, 2);
    // Help for an unknown command is bad usage too, but here stderr is compared whole: one line
    // that points to the list, with no usage after it.
    EXPECT_EQ(r.err, "orvanpc: no command fixture nope (orvanpc help lists the commands)\n");
}
