// server.toml and machine.toml's [netware] server: every key read, every fault named with its
// file, line and reason, as machine.toml's are.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pc/config.h"
#include "tests/netware/netware_fixture.h"

using namespace netware_test;
using namespace testing_support;

TEST(ServerFile, EveryKeyIsHonoured) {
    TempDir net;  // a server folder beside the machine folder, named by its absolute path
    std::string folder = net / "server";
    // Only the path is needed at this point. The server folder may be written afterwards, as
    // nothing reads it before load_config.
    TestMachine m(machine_with_server(folder));
    write_server(folder);
    pc::MachineConfig c = pc::load_config(m.folder());
    ASSERT_TRUE(c.netware_server);
    // This refers into c, so c has to outlive it.
    const pc::ServerConfig& s = *c.netware_server;
    EXPECT_EQ(s.folder, folder);
    ASSERT_EQ(s.volumes.size(), 2u);
    EXPECT_EQ(s.volumes[0].name, "SYS");
    EXPECT_EQ(s.volumes[0].folder, s.folder + "/SYS") << "the name is the folder unless one is given";
    EXPECT_EQ(s.volumes[0].blocks, 20000);
    EXPECT_EQ(s.volumes[0].free_directory_entries, 5000);
    EXPECT_FALSE(s.volumes[0].free_space_invalid);
    EXPECT_EQ(s.volumes[1].name, "VOL1");
    EXPECT_EQ(s.volumes[1].folder, s.folder + "/vol1");
    EXPECT_EQ(s.volumes[1].free_directory_entries, 40);
    EXPECT_TRUE(s.volumes[1].free_space_invalid);
    ASSERT_EQ(s.rights.size(), 3u);
    // An entry holds the index of its volume in the list, not the name, and a path from that
    // volume's root.
    EXPECT_EQ(s.rights[0].volume, 0u);
    EXPECT_EQ(s.rights[0].path, "\\ORVAN");
    EXPECT_EQ(s.rights[0].mask, 255);
    EXPECT_EQ(s.rights[1].path, "\\ORVAN\\LOCKED");
    EXPECT_EQ(s.rights[1].mask, 31);
    EXPECT_EQ(s.rights[2].volume, 1u);
    EXPECT_EQ(s.rights[2].path, "\\ORVAN\\DATA1");
    EXPECT_EQ(s.rights[2].mask, 254);
}

// Volume names and rights paths come out in upper case, while the folder keeps the spelling it has
// on the host.
TEST(ServerFile, NamesAndRightsAreReadInAnyCase) {
    TestMachine m(machine_with_server("server"));
    // The file serves only to make the folder sys, without which the volume would be refused.
    write_file(m.path("server/sys/X"), "");
    // The rights stand before the volume here, so they can be resolved only once the whole file
    // has been read. 'Sys:' has no path and means the volume's root, and its mask of 0 must be
    // kept as a real entry and not taken for a missing one.
    write_file(m.path("server/server.toml"), "[rights]\n'sys:orvan/data0' = 7\n'Sys:' = 0\n"
                                             "[[volume]]\nname = \"sys\"\nblocks = 1\nfree_directory_entries = 0\n");
    pc::ServerConfig s = *pc::load_config(m.folder()).netware_server;
    EXPECT_EQ(s.volumes[0].name, "SYS");
    EXPECT_EQ(s.volumes[0].folder, m.path("server/sys"));
    ASSERT_EQ(s.rights.size(), 2u) << "rights before the volumes they name";
    // Collected by path, so that the comparison does not depend on the order of the entries.
    std::map<std::string, uint8_t> masks;
    for (const pc::RightsConfig& r : s.rights) masks[r.path] = r.mask;
    EXPECT_EQ(masks, (std::map<std::string, uint8_t>{{"\\", 0}, {"\\ORVAN\\DATA0", 7}}));
}

TEST(ServerFile, FaultsNameTheFileLineAndReason) {
    const std::string sys = "[[volume]]\nname = \"SYS\"\nblocks = 100\nfree_directory_entries = 10\n";
    // An empty reason matches any message, as an empty text is found in every string. The cases
    // that leave the wording to the TOML parser use this and check just the file, the line and
    // that there is a message.
    struct Case {
        std::string toml;
        int line;
        std::string reason;
    } cases[] = {
        {sys + "size = 3\n", 5, "unknown key \"size\" in [[volume]]"},
        {"[server]\nname = \"FS1\"\n", 1, "unknown key \"server\""},
        {"[volume]\nname = \"SYS\"\n", 1, "volume must be a list of tables ([[volume]]), not a table"},
        {"[[volume]]\nblocks = 100\nfree_directory_entries = 1\n", 1, "[[volume]] needs a name"},
        {"[[volume]]\nname = \"SYS\"\nfree_directory_entries = 1\n", 1, "volume SYS needs its total blocks"},
        {"[[volume]]\nname = \"SYS\"\nblocks = 1\n", 1, "volume SYS needs its free directory entries"},
        {"[[volume]]\nname = \"\"\n", 2, "name \"\" must be 1 to 15 characters"},
        {"[[volume]]\nname = \"SIXTEENCHARACTER\"\n", 2, "must be 1 to 15 characters"},
        {"[[volume]]\nname = \"SYS.1\"\n", 2, "holds a character a volume name cannot have"},
        {"[[volume]]\nname = \"S:\"\n", 2, "holds a character a volume name cannot have"},
        {"[[volume]]\nname = \"A B\"\n", 2, "holds a character a volume name cannot have"},
        {"[[volume]]\nname = 3\n", 2, "name must be a text, not an integer"},
        {sys + "blocks = 0\n", 5, ""},  // the TOML parser: blocks twice
        {"[[volume]]\nname = \"SYS\"\nblocks = 0\n", 3, "blocks must be 1 to 65535, not 0"},
        {"[[volume]]\nname = \"SYS\"\nblocks = 65536\n", 3, "blocks must be 1 to 65535, not 65536"},
        {"[[volume]]\nname = \"SYS\"\nfree_directory_entries = -1\n", 3,
         "free_directory_entries must be 0 to 65535, not -1"},
        {sys + "free_space = \"none\"\n", 5, "free_space must be \"answers\" or \"invalid drive\", not \"none\""},
        {sys + "free_space = false\n", 5, "free_space must be a text, not true or false"},
        {"[[volume]]\nname = \"DATA\"\nblocks = 1\nfree_directory_entries = 1\n", 1,
         "volume DATA has no folder \"DATA\" in the server folder"},
        {sys + "folder = \"../SYS\"\n", 5, "folder \"../SYS\" must be a folder inside the server folder"},
        {sys + "folder = \"/tmp\"\n", 5, "folder \"/tmp\" must be a folder inside the server folder"},
        {sys + "folder = \".\"\n", 5, "folder \".\" must be a folder inside the server folder"},
        {sys + "folder = \"server.toml\"\n", 5, "folder \"server.toml\" is no folder in the server folder"},
        {sys + sys, 5, "volume SYS is given twice"},
        {sys + "[rights]\n'SYS\\ORVAN' = 255\n", 6, "rights \"SYS\\ORVAN\" must name a volume"},
        {sys + "[rights]\n'VOL1:\\ORVAN' = 255\n", 6, "rights \"VOL1:\\ORVAN\": the server has no volume VOL1"},
        {sys + "[rights]\n'SYS:\\ORVAN\\..' = 255\n", 6, "\"..\" is no directory name"},
        {sys + "[rights]\n'SYS:\\NINECHARS' = 255\n", 6, "\"NINECHARS\" is no directory name"},
        {sys + "[rights]\n'SYS:\\ORVAN' = 256\n", 6, "rights \"SYS:\\ORVAN\" must be 0 to 255, not 256"},
        {sys + "[rights]\n'SYS:\\ORVAN' = \"all\"\n", 6, "rights \"SYS:\\ORVAN\" must be an integer, not a text"},
        {sys + "[rights]\n'SYS:\\ORVAN' = 1\n'sys:orvan\\' = 2\n", 7, "rights for SYS:\\ORVAN are given twice"},
        {sys + "rights = 1\n", 5, "unknown key \"rights\" in [[volume]]"},
        {"rights = 1\n", 1, "[rights] must be a table, not an integer"},
        {"[[volume]\n", 1, ""},  // the TOML parser's own reason
    };
    for (const Case& c : cases) {
        TestMachine m(machine_with_server("server"));
        // SYS exists in every case, so a missing folder is reported only where a case asks for
        // another one, as DATA does.
        std::filesystem::create_directories(m.path("server/SYS"));
        write_file(m.path("server/server.toml"), c.toml);
        try {
            pc::load_config(m.folder());
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const pc::ConfigError& e) {
            EXPECT_EQ(e.file, m.path("server/server.toml")) << c.toml;
            EXPECT_EQ(e.line, c.line) << c.toml << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.toml << "gave: " << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

TEST(ServerFile, ManyVolumesOrRightsAreAFault) {
    TestMachine m(machine_with_server("server"));
    std::string toml;
    // Counts from 0 to 21, which makes 22 volumes, one more than allowed. Each gets a folder, so
    // that the count is the only fault.
    for (int n = 0; n <= 21; ++n) {
        std::filesystem::create_directories(m.path("server/V" + std::to_string(n)));
        toml += "[[volume]]\nname = \"V" + std::to_string(n) + "\"\nblocks = 1\nfree_directory_entries = 1\n";
    }
    write_file(m.path("server/server.toml"), toml);
    try {
        pc::load_config(m.folder());
        ADD_FAILURE() << "22 volumes accepted";
    } catch (const pc::ConfigError& e) {
        EXPECT_EQ(e.line, 85);
        EXPECT_STREQ(e.what(), "a server has at most 21 volumes (numbers 0 to 20)");
    }
}

TEST(ServerFile, TheServerFolderMustBeThereWithItsFile) {
    struct Case {
        std::string netware;
        std::string file;
        int line;
        std::string reason;
    } cases[] = {
        {"server = \"nowhere\"\n", "machine.toml", 3, "server \"nowhere\" does not exist"},
        {"server = true\n", "machine.toml", 3, "server must be a text, not true or false"},
        {"server = \"empty\"\n", "empty/server.toml", 0, "cannot read server.toml"},
        {"servers = \"empty\"\n", "machine.toml", 3, "unknown key \"servers\" in [netware]"},
    };
    for (const Case& c : cases) {
        TestMachine m("[netware]\nshell = true\n" + c.netware);
        // Made for every case but left without a server.toml; "nowhere" is never made.
        std::filesystem::create_directories(m.path("empty"));
        try {
            pc::load_config(m.folder());
            ADD_FAILURE() << "accepted: " << c.netware;
        } catch (const pc::ConfigError& e) {
            EXPECT_EQ(e.file, m.path(c.file)) << c.netware;
            EXPECT_EQ(e.line, c.line) << c.netware;
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(ServerFile, RunStopsWithStatusTwoAndTheFileLineAndReason) {
    TestMachine m(machine_with_server("server"));
    write_server(m.path("server"));
    // Replaces the server.toml that write_server has just made; the volume folders it made are
    // still needed, or their absence would be a fault too. The added entry comes after the 16
    // lines of server_toml, hence the 17 below.
    write_file(m.path("server/server.toml"), server_toml() + "'SYS:\\NOPE\\X.Y.Z' = 1\n");
    RunResult r = orvanpc({"run", "--", "ECHO hello"}, m.folder());
    EXPECT_EQ(r.status, 2);
    // The message has the form file:line: reason. The name at fault is X.Y.Z, with its two dots;
    // NOPE before it is a valid name and is not complained of, although no such directory exists.
    EXPECT_NE(r.err.find(m.path("server/server.toml") + ":17: rights \"SYS:\\NOPE\\X.Y.Z\": \"X.Y.Z\" is no directory name"),
              std::string::npos)
        << r.err;
}
