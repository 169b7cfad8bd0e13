// machine.toml: every key read, every fault named with its file, line and reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "pc/config.h"
#include "pc/drives/diskette_folder.h"
#include "pc/toml_reader.h"
#include "tests/support/machine.h"

using namespace testing_support;

// Values such as files = 50 and free_memory = 300000 differ from those of the default machine in
// the next test, so a key that was passed over would show.
TEST(Config, EveryKeyIsHonoured) {
    TestMachine m(R"([pc]
display = "mono"
floppy_drives = 2
equipment = 0x71
free_memory = 300000
files = 50
clock = 1990-03-01T08:00:00
[drive.C]
folder = "drives/C"
size = "20M"
cluster = 4096
label = "work"
[drive.f]
folder = "net"
size = 1048576
network = true
[floppy.A]
type = "1.44M"
disk = "diskettes/kit"
stack = ["diskettes/conv1", "diskettes/conv2.img"]
[floppy.B]
type = "360K"
stack = "diskettes/set"
[rb4]
interrupt = 100
segment = 0x3000
word = 7
[netware]
shell = true
)");
    // The diskettes must exist before the load, which refuses a path that leads nowhere. An empty
    // settings file is enough to make a folder a diskette.
    for (const char* d : {"net", "diskettes/kit", "diskettes/conv1", "diskettes/set/2", "diskettes/set/10", "diskettes/set/1"})
        write_file(m.path(std::string(d) + "/.diskette.toml"), "");
    write_file(m.path("diskettes/conv2.img"), std::string(1024, '\0'));
    // The ending counts in capitals too. This image must turn up in the stack of B, while
    // notes.txt beside it must not.
    write_file(m.path("diskettes/set/3.IMA"), std::string(1024, '\0'));
    write_file(m.path("diskettes/set/notes.txt"), "not a diskette");

    // Relative paths are taken from the machine's folder, as the full paths expected below show.
    pc::MachineConfig c = pc::load_config(m.folder());
    EXPECT_TRUE(c.mono);
    EXPECT_EQ(c.floppy_drives, 2);
    EXPECT_EQ(c.equipment, 0x71);
    EXPECT_EQ(c.free_memory, 300000u);
    EXPECT_EQ(c.files, 50);
    EXPECT_EQ(c.clock, "1990-03-01T08:00:00");
    // An ASSERT, since the lines after it index the list and would read past its end if a drive
    // were missing.
    ASSERT_EQ(c.drives.size(), 2u);
    EXPECT_EQ(c.drives[0].letter, 'C');
    EXPECT_EQ(c.drives[0].folder, m.drive_c());
    // M stands for 1048576 bytes: 20 shifted left by 20 bits is 20971520.
    EXPECT_EQ(c.drives[0].size, 20u << 20);
    EXPECT_EQ(c.drives[0].cluster, 4096);
    // The label was written in small letters and is kept in capitals, as is the letter of
    // [drive.f].
    EXPECT_EQ(c.drives[0].label, "WORK");
    EXPECT_FALSE(c.drives[0].network);
    EXPECT_EQ(c.drives[1].letter, 'F');
    EXPECT_EQ(c.drives[1].folder, m.path("net"));
    EXPECT_EQ(c.drives[1].size, 1048576u);
    EXPECT_TRUE(c.drives[1].network);
    ASSERT_EQ(c.floppies.size(), 2u);
    EXPECT_EQ(c.floppies[0].type, "1.44M");
    EXPECT_EQ(c.floppies[0].disk, m.path("diskettes/kit"));
    EXPECT_EQ(c.floppies[0].stack, (std::vector<std::string>{m.path("diskettes/conv1"), m.path("diskettes/conv2.img")}));
    EXPECT_EQ(c.floppies[1].letter, 'B');
    EXPECT_EQ(c.floppies[1].type, "360K");
    // B has a stack but no disk key, and its disk stays empty: loading does not put in the first
    // diskette of the stack.
    EXPECT_EQ(c.floppies[1].disk, "");
    // a folder of diskettes stacks them in the order of their names, numbers by their value
    EXPECT_EQ(c.floppies[1].stack, (std::vector<std::string>{m.path("diskettes/set/1"), m.path("diskettes/set/2"),
                                                             m.path("diskettes/set/3.IMA"), m.path("diskettes/set/10")}));
    // rb4 is unset when the file has no such table, so it is tested before it is dereferenced.
    ASSERT_TRUE(c.rb4);
    EXPECT_EQ(c.rb4->interrupt, 100);
    EXPECT_EQ(c.rb4->segment, 0x3000);
    EXPECT_EQ(c.rb4->word, 7);
    EXPECT_TRUE(c.netware_shell);
}

TEST(Config, TheDefaultMachine) {
    TestMachine m;
    pc::MachineConfig c = pc::load_config(m.folder());
    EXPECT_EQ(c.folder, m.folder());
    EXPECT_FALSE(c.mono);
    EXPECT_EQ(c.floppy_drives, 1);
    // Equipment and clock are left unset rather than zero, so a reader of the configuration can
    // tell an absent key from one that was given.
    EXPECT_FALSE(c.equipment);
    EXPECT_EQ(c.free_memory, 400000u);
    EXPECT_EQ(c.files, 20) << "as a CONFIG.SYS of the time set it";
    EXPECT_FALSE(c.clock);
    ASSERT_EQ(c.drives.size(), 1u);
    EXPECT_EQ(c.drives[0].folder, m.drive_c());
    EXPECT_EQ(c.drives[0].size, 32u << 20);
    EXPECT_EQ(c.drives[0].label, "HARDDISK");
    ASSERT_EQ(c.floppies.size(), 1u);
    EXPECT_EQ(c.floppies[0].letter, 'A');
    EXPECT_EQ(c.floppies[0].type, "1.2M");
    EXPECT_EQ(c.floppies[0].disk, "");
    EXPECT_FALSE(c.rb4);
    EXPECT_FALSE(c.netware_shell);
}

TEST(Config, FloppyDrivesFollowTheirTablesOrTheCount) {
    // Drives are lettered without gaps: a table for B alone brings A along, and with neither a
    // count nor a table there is one drive, A. A count of 0 gives none.
    struct Case {
        std::string toml;
        std::vector<char> letters;
    } cases[] = {
        {"[pc]\nfloppy_drives = 2\n", {'A', 'B'}},
        {"[pc]\nfloppy_drives = 0\n", {}},
        {"[floppy.B]\ntype = \"720K\"\n", {'A', 'B'}},
        {"[pc]\n", {'A'}},
    };
    for (const Case& c : cases) {
        TestMachine m(c.toml);
        pc::MachineConfig config = pc::load_config(m.folder());
        std::vector<char> letters;
        for (const pc::FloppyConfig& f : config.floppies) letters.push_back(f.letter);
        EXPECT_EQ(letters, c.letters) << c.toml;
        // The count is filled in even when the file gave only a table: [floppy.B] without
        // floppy_drives yields 2.
        EXPECT_EQ(config.floppy_drives, int(c.letters.size())) << c.toml;
    }
}

namespace {

// Twelve capital A with diaeresis: twelve characters of the PC, twice as many bytes of UTF-8.
std::string twelve_a_umlauts() {
    std::string text;
    // The two bytes are the UTF-8 form of one letter, so twelve rounds give 24 bytes. Cutting two
    // bytes off the front removes exactly one letter.
    for (int i = 0; i < 12; ++i) text += "\xC3\x84";
    return text;
}

}  // namespace

TEST(Config, FaultsNameTheFileLineAndReason) {
    const std::string drive = "[drive.C]\nfolder = \"drives/C\"\n";
    struct Case {
        std::string toml;
        int line;
        std::string reason;
    } cases[] = {
        {"[pc]\ndisplay = \"colour\"\ncolours = 2\n", 3, "unknown key \"colours\" in [pc]"},
        {"[pc]\n[printer]\nport = 1\n", 2, "unknown key \"printer\""},
        {drive + "labels = \"X\"\n", 3, "unknown key \"labels\" in [drive.C]"},
        {"[rb4]\nvector = 124\n", 2, "unknown key \"vector\" in [rb4]"},
        {"[pc]\nfloppy_drives = \"1\"\n", 2, "floppy_drives must be an integer, not a text"},
        {"[pc]\nfree_memory = 4.5\n", 2, "free_memory must be an integer, not a number with a fraction"},
        {"[netware]\nshell = 1\n", 2, "shell must be true or false, not an integer"},
        {"[drive.C]\nfolder = 3\n", 2, "folder must be a text, not an integer"},
        {"pc = 1\n", 1, "[pc] must be a table, not an integer"},
        {"[drive.C]\nfolder = \"drives/D\"\n", 2, "folder \"drives/D\" does not exist"},
        {"[drive.C]\nfolder = \"machine.toml\"\n", 2, "folder \"machine.toml\" is no folder"},
        {drive + "size = \"32Q\"\n", 3, "size \"32Q\" is no size"},
        {drive + "size = true\n", 3, "size must be a text"},
        {drive + "cluster = 1000\n", 3, "cluster must be a power of two"},
        {drive + "label = \"TWELVE CHARS\"\n", 3, "longer than 11 characters"},
        {"[drive.C]\nsize = \"32M\"\n", 1, "[drive.C] needs a folder"},
        {"[drive.A]\nfolder = \"drives/C\"\n", 1, "hard disks are the letters C to Z"},
        {"[pc]\nfloppy_drives = 3\n", 2, "floppy_drives must be 0 to 2, not 3"},
        {"[pc]\nfloppy_drives = -1\n", 2, "floppy_drives must be 0 to 2, not -1"},
        {"[pc]\ndisplay = \"green\"\n", 2, "display must be \"colour\" or \"mono\""},
        {"[pc]\nequipment = 0x10000\n", 2, "equipment must be 0 to 65535"},
        {"[pc]\nfree_memory = 700000\n", 2, "free_memory must be 0 to 655360"},
        {"[pc]\nfiles = 7\n", 2, "files must be 8 to 255, not 7"},
        {"[pc]\nfiles = 256\n", 2, "files must be 8 to 255, not 256"},
        {"[pc]\nfiles = \"50\"\n", 2, "files must be an integer, not a text"},
        {"[pc]\nclock = \"1990-13-01T08:00:00\"\n", 2, "is no date and time"},
        {"[pc]\nclock = \"yesterday\"\n", 2, "is no date and time"},
        {"[rb4]\ninterrupt = 89\n", 2, "interrupt must be 90 to 254, not 89"},
        {"[rb4]\ninterrupt = 255\n", 2, "interrupt must be 90 to 254, not 255"},
        {"[rb4]\nsegment = 0x10000\n", 2, "segment must be 0 to 65535"},
        {"[floppy.A]\ntype = \"1.3M\"\n", 2, "type \"1.3M\" is no diskette type"},
        {"[floppy.A]\ndisk = \"diskettes/none\"\n", 2, "disk \"diskettes/none\" does not exist"},
        {"[floppy.A]\ndisk = \"machine.toml\"\n", 2, "is neither a diskette folder nor an .img or .ima image"},
        {"[floppy.A]\nstack = [\"drives/C\", \"gone\"]\n", 2, "stack entry \"gone\" does not exist"},
        {"[floppy.A]\nstack = 1\n", 2, "stack must be a list of diskettes or a folder of them"},
        {"[pc]\nfloppy_drives = 1\n[floppy.B]\n", 3, "[floppy.B] is beyond floppy_drives = 1"},
        {"[floppy.C]\n", 1, "floppy drives are A and B"},
        {"[pc]\nclock = \"1990-03-01T-1:-5:-9\"\n", 2, "is no date and time"},
        {"[pc]\nclock = \"1990-03-01T+8:00:00\"\n", 2, "is no date and time"},
        {"[pc]\nclock = \"1990-3-01T08:00:00 \"\n", 2, "is no date and time"},
        {drive + "label = \"\xE6\x97\xA5\xE6\x9C\xAC\"\n", 3, "holds a character the PC has no code for"},
        {drive + "label = \"" + twelve_a_umlauts() + "\"\n", 3, "longer than 11 characters"},
        {"[drive.D]\nfolder = \".\"\n", 2, "folder \".\" holds the machine's state folder state/"},
        {"[drive.D]\nfolder = \"\"\n", 2, "folder \"\" holds the machine's state folder state/"},
        {"[floppy.A]\ndisk = \".\"\n", 2, "disk \".\" holds the machine's state folder state/"},
        {"[floppy.A]\nstack = [\"drives/C\", \"..\"]\n", 2, "stack entry \"..\" holds the machine's state folder"},
        {"[pc]\ndisplay = \n", 2, ""},  // the TOML parser's own reason
        {"[pc]\n[pc]\n", 2, ""},
    };
    for (const Case& c : cases) {
        // Each text is the entire machine.toml of a fresh machine, so no case can inherit a fault
        // from the one before.
        TestMachine m(c.toml);
        try {
            pc::load_config(m.folder());
            // Reached only when the load returns, which means that the fault went unnoticed.
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const pc::ConfigError& e) {
            EXPECT_EQ(e.file, m.path("machine.toml")) << c.toml;
            EXPECT_EQ(e.line, c.line) << c.toml << e.what();
            // An empty reason is found at position 0 of any text, so the cases left to the TOML
            // parser are held to their file and line here.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.toml << "gave: " << e.what();
            // This makes those cases with an empty reason still give some message.
            EXPECT_FALSE(std::string(e.what()).empty());
            // where() puts file, line and message together in the form file:line: message.
            EXPECT_EQ(e.where(), m.path("machine.toml") + ":" + std::to_string(c.line) + ": " + e.what());
        }
    }
}

TEST(Config, AMissingFileOrFolderIsAFault) {
    TempDir dir;
    // Here the folder itself is absent; below, the folder exists but holds no machine.toml.
    EXPECT_THROW(pc::load_config(dir / "nowhere"), pc::ConfigError);
    try {
        pc::load_config(dir.path());
        ADD_FAILURE();
    } catch (const pc::ConfigError& e) {
        EXPECT_EQ(e.file, dir / "machine.toml");
        EXPECT_EQ(e.line, 0);
    }
}

TEST(Config, ALabelInUtf8IsKeptInTheCharactersOfThePc) {
    // The label mixes letters that CP437 has with plain small ones, to show both the conversion
    // and the capitals: the t becomes T, while the accented e stays 0x82 and is not raised to its
    // capital.
    TestMachine m(config_with("label = \"HARDDISK\"", "label = \"\xC3\x84rger \xC3\xA9t\xC3\xA9\""));
    // Eleven letters remain, 22 bytes of UTF-8. This is the longest label allowed, because the
    // limit of 11 counts characters of the PC and not bytes.
    write_file(m.path("diskettes/kit/.diskette.toml"), "label = \"" + twelve_a_umlauts().substr(2) + "\"\n");
    write_file(m.path("diskettes/bad/.diskette.toml"), "label = \"\xE2\x82\xAC\"\n");  // the euro sign: no CP437 code
    pc::MachineConfig c = pc::load_config(m.folder());
    EXPECT_EQ(c.drives[0].label, "\x8E" "RGER \x82T\x82");  // CP437, upper case for a to z only
    pc::DisketteSettings kit;
    // An empty string means success, and the settings come back through the last argument; a fault
    // comes back as text rather than as an exception.
    EXPECT_EQ(pc::read_diskette_settings(m.path("diskettes/kit"), 2, kit), "");
    EXPECT_EQ(kit.label, std::string(11, '\x8E'));
    pc::DisketteSettings bad;
    // The message quotes the label as it stands in the file, in UTF-8, since it has no form in
    // CP437.
    EXPECT_NE(pc::read_diskette_settings(m.path("diskettes/bad"), 2, bad)
                  .find(".diskette.toml:1: label \"\xE2\x82\xAC\" holds a character the PC has no code for"),
              std::string::npos);
}

TEST(Config, NoDriveIsOrHoldsOrLiesInTheMachinesState) {
    TestMachine m;
    // Both folders must exist, or the cases would fail for a folder that is missing and not for
    // where it lies.
    std::filesystem::create_directories(m.path("state/sub"));
    // A link's target is taken from the folder that holds the link, so from drives/ the path
    // ../state leads to the machine's state folder.
    std::filesystem::create_directory_symlink("../state", m.path("drives/L"));
    // With server = "." the machine's folder doubles as the server's, and the folder of a volume
    // called state is then the state folder itself.
    write_file(m.path("server.toml"), "[[volume]]\nname = \"state\"\nblocks = 10\nfree_directory_entries = 10\n");
    struct Case {
        std::string toml;
        std::string reason;
    } cases[] = {
        {"[drive.D]\nfolder = \"state\"\n", "folder \"state\" is the machine's state folder"},
        {"[drive.D]\nfolder = \"state/sub\"\n", "folder \"state/sub\" lies inside the machine's state folder state/"},
        {"[drive.D]\nfolder = \"drives/L\"\n", "folder \"drives/L\" is the machine's state folder"},  // through a link
        {"[drive.D]\nfolder = \"drives/L/sub\"\n", "lies inside the machine's state folder"},
        {"stack = \"state\"\n", "stack folder \"state\" is the machine's state folder"},
        {"stack = \".\"\n", "stack folder \".\" holds the machine's state folder"},
        {"[netware]\nserver = \".\"\n", "the folder of volume STATE is the machine's state folder"},
    };
    for (const Case& c : cases) {
        // A text that starts with a bracket is a table and goes at the end of the file. Any other
        // is a key, and must go right after the type line to land inside [floppy.A].
        bool of_floppy = c.toml[0] != '[';  // a key of [floppy.A]
        m.write_toml(of_floppy ? config_with("type = \"1.2M\"", "type = \"1.2M\"\n" + c.toml)
                               : config_with("", "", "\n" + c.toml));
        try {
            // One machine serves all cases and only its toml is rewritten, so the folders and the
            // link made above stay in place.
            pc::load_config(m.folder());
            ADD_FAILURE() << "accepted:\n" << c.toml;
        } catch (const pc::ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.toml << "gave: " << e.what();
        }
    }
    // a drive beside the state is a drive
    m.write_toml(config_with("", "", "\n[drive.D]\nfolder = \"drives\"\n"));
    // The folder drives still holds the link L to the state, and is accepted: a link inside a
    // drive's folder does not count as holding the state, though naming the link itself as the
    // folder is refused above.
    EXPECT_NO_THROW(pc::load_config(m.folder()));
}

TEST(Config, TheDiskettesOfMachineTomlMustHaveSettingsThatRead) {
    std::string deep_key = "a";
    // Gives a key of 50001 parts against a limit of 32.
    for (int i = 0; i < 50000; ++i) deep_key += ".a";
    struct Case {
        std::string settings;
        int line;
        std::string reason;
    } cases[] = {
        {"label = \"KIT\nwrite_protected = true\n", 1, ""},  // the TOML parser's own reason
        {"write_protected = true\nlabel = 5\n", 2, "label must be a text in double quotes"},
        {"colour = \"red\"\n", 1, "unknown key \"colour\" (label, type, write_protected or damaged)"},
        {"type = \"2.88M\"\n", 1, "type \"2.88M\" is no diskette type (360K, 720K, 1.2M or 1.44M)"},
        {"\ndamaged = [\"../X.EXE\"]\n", 2, "damaged file \"../X.EXE\" is no DOS path name"},
        {deep_key + " = 1\n", 1, "nests tables, keys and arrays deeper than 32 levels"},
    };
    // The same diskette is reached as the disk, as an entry of a list and as a member of a folder,
    // and each way must read its settings during the load.
    for (const std::string& where : {std::string("disk = \"diskettes/bad\""), std::string("stack = [\"diskettes/bad\"]"),
                                     std::string("stack = \"diskettes\"")}) {
        for (const Case& c : cases) {
            // The extra key goes after the type line so that it belongs to [floppy.A].
            TestMachine m(config_with("type = \"1.2M\"", "type = \"1.2M\"\n" + where));
            write_file(m.path("diskettes/bad/.diskette.toml"), c.settings);
            try {
                pc::load_config(m.folder());
                ADD_FAILURE() << "accepted:\n" << c.settings;
            } catch (const pc::ConfigError& e) {
                // The fault is laid to the diskette's own file, and the line counts within that
                // file.
                EXPECT_EQ(e.file, m.path("diskettes/bad/.diskette.toml")) << where;
                // Cut to 40 characters because the deep key would put some 100000 of them into the
                // failure text.
                EXPECT_EQ(e.line, c.line) << c.settings.substr(0, 40) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << "gave: " << e.what();
                // The message also says where machine.toml names the diskette, since the file at
                // fault alone does not tell which key led to it.
                EXPECT_NE(std::string(e.what()).find("at " + m.path("machine.toml") + ":"), std::string::npos) << e.what();
            }
        }
    }
}

TEST(TomlFiles, KindSizeAndNestingAreBounded) {
    TestMachine m;
    std::string deep_key = "a", deep_header = "[a", deep_array = "x = ", deep_table = "x = ";
    // One loop grows all four texts, each by a different way to nest: dotted keys, a table header,
    // arrays and inline tables.
    for (int i = 0; i < 50000; ++i) deep_key += ".a", deep_header += ".a", deep_array += "[", deep_table += "{a = ";
    // The arrays and inline tables are never closed, so they are bad TOML as well; the reason must
    // still be the nesting, which therefore has to be found before the syntax is judged. The last
    // text is one long comment of the greatest size plus a line break, one byte too many, so its
    // size is its only fault.
    struct Case {
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {deep_key + " = 1\n", 1, "nests tables, keys and arrays deeper than 32 levels"},
        {"[pc]\n" + deep_header + "]\n", 2, "nests"},
        {"# comment\n" + deep_array + "\n", 2, "nests"},
        {deep_table + "\n", 1, "nests"},
        {std::string(pc::TOML_FILE_MAX, '#') + "\n", 0, "is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        // Overwrites the same file each time; a case depends on nothing but its own text.
        write_file(m.path("machine.toml"), c.text);
        try {
            pc::load_config(m.folder());
            ADD_FAILURE() << c.reason;
        } catch (const pc::ConfigError& e) {
            EXPECT_EQ(e.line, c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << "gave: " << e.what();
        }
    }

    // what is no regular file is refused before it is read: a device, a FIFO (never waited on), a folder
    auto refused = [&](const std::string& reason) {
        try {
            pc::load_config(m.folder());
            ADD_FAILURE() << reason;
        } catch (const pc::ConfigError& e) {
            // The file is refused for its kind, so there is no line to name.
            EXPECT_EQ(e.line, 0);
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << "gave: " << e.what();
        }
    };
    // The name has to be free before each new kind is made, since creating a link, a FIFO or a
    // folder does not replace what is there.
    std::filesystem::remove(m.path("machine.toml"));
    // The device never comes to an end, so a reader that went on to the end of the file would not
    // return.
    std::filesystem::create_symlink("/dev/zero", m.path("machine.toml"));
    refused("is no regular file (a device, a FIFO or a socket)");
    std::filesystem::remove(m.path("machine.toml"));
    // Opening a FIFO for reading normally waits until someone opens it for writing, which nobody
    // does here; a load that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(m.path("machine.toml").c_str(), 0600), 0);
    refused("is no regular file");
    std::filesystem::remove(m.path("machine.toml"));
    std::filesystem::create_directory(m.path("machine.toml"));
    refused("is a folder, not a file");
    std::filesystem::remove(m.path("machine.toml"));
    // a link to a regular file is read through
    write_file(m.path("real.toml"), config_with("", ""));
    // The target is relative to the machine's folder, where the link lies. What counts is the kind
    // of file at the end of the link: /dev/zero was refused through one, and this regular file
    // passes.
    std::filesystem::create_symlink("real.toml", m.path("machine.toml"));
    EXPECT_NO_THROW(pc::load_config(m.folder()));

    // server.toml is read the same way
    std::filesystem::create_directories(m.path("server/server.toml"));
    try {
        // A folder has taken the place of server.toml, and the load must give the same reason as
        // for machine.toml.
        pc::load_server(m.path("server"));
        ADD_FAILURE();
    } catch (const pc::ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("is a folder, not a file"), std::string::npos) << e.what();
    }
}

TEST(TomlFiles, NestingCountsKeysTablesAndArraysButNotStringsOrComments) {
    // Each part of a key, each array and each inline table adds a level, on top of those of the
    // table header in force. "[a.b]" with "c.d" makes 2 + 2 = 4, too deep, while "c" makes 3. In
    // "x = {a = {b = 1}}" x, a brace, a and the second brace already make 4. A closed array gives
    // its level back, so arrays side by side do not add up.
    struct Case {
        std::string text;
        int line;  // where it nests deeper than 3 levels, 0 when it does not
    } cases[] = {
        {"a.b.c = 1", 0},
        {"a.b.c.d = 1", 1},
        {"[a.b]\nc = 1\n", 0},
        {"[a.b]\nc.d = 1\n", 2},
        {"[a.b.c.d]\n", 1},
        {"[[a.b]]\nc.d = 1\n", 2},
        {"x = [[1]]\n", 0},
        {"x = [[[1]]]\n", 1},
        {"x = [\n  [\n    [1]]]\n", 3},
        {"x = {a = 1}\n", 0},
        {"x = {a = {b = 1}}\n", 1},
        {"x = [1, 2]\ny = [3]\n", 0},
        {"s = \"a.b.c.d[[[[{{{{\" # .e.f.g[[[[\n", 0},
        {"s = 'a.b.c.d[[[['\n", 0},
        {"s = \"\"\"\n[[[[\n.a.b.c\n\"\"\"\nt.u.v.w = 1\n", 5},
        {"s = '''\n[[[[\n'''\n", 0},
        {"\"a.b.c.d\".e = 1\n", 0},
        {"s = \"\\\"[[[[\"\n", 0},
    };
    // The limit is an argument, and 3 keeps the texts short. A quoted key counts as one part
    // whatever dots it holds, and an escaped quote does not end its string, so the brackets after
    // it stay text.
    for (const Case& c : cases) EXPECT_EQ(pc::toml_too_deep(c.text, 3), c.line) << c.text;
}
