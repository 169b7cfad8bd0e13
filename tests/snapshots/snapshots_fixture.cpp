/*
 * Sets up test machines on the host's disk and turns their files into text that can be compared.
 * Each entry becomes one line of text in a map keyed by path, so two states are equal when their
 * maps are, and the difference can be printed by name. A test takes the whole state, changes the
 * machine through DOS runs and host calls, restores it and compares again. Separate helpers look
 * for what an interrupted command left behind and keep a machine busy in a child process.
 */
#include "tests/snapshots/snapshots_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace testing_support;

namespace snapshots_test {

namespace {

std::string describe(const std::string& path, const struct stat& st) {
    char attr[64] = "";
    // The l form reads a link's own attribute, not its target's. A missing, empty or unreadable
    // attribute gives n of 0 or less and shows as "none".
    ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", attr, sizeof attr - 1);
    std::string text = S_ISDIR(st.st_mode) ? "folder" : S_ISREG(st.st_mode) ? "file" : S_ISLNK(st.st_mode) ? "link"
                     : S_ISFIFO(st.st_mode) ? "pipe" : "other";
    // The bits print in decimal: mode 0644 reads "mode 420".
    text += " mode " + std::to_string(st.st_mode & 07777);
    text += " mtime " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    text += " attr " + (n > 0 ? std::string(attr, size_t(n)) : std::string("none"));
    // The link count shows a file that shares its data with another name: a hard link to a
    // snapshot's copy would read "links 2". Folders get neither count nor bytes.
    if (S_ISREG(st.st_mode)) text += " links " + std::to_string(st.st_nlink) + " bytes [" + read_file(path) + "]";
    if (S_ISLNK(st.st_mode)) text += " to " + fs::read_symlink(path).string();
    return text;
}

// Names are relative to root without a leading "./": the root is ".", its child "ORVAN", then
// "ORVAN/DATA0".
void walk(const std::string& root, const std::string& rel, Tree& out) {
    std::string path = rel == "." ? root : root + "/" + rel;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    out[rel] = describe(path, st);
    // Since lstat does not follow links, a link to a folder stops here and nothing outside the
    // tree is walked.
    if (!S_ISDIR(st.st_mode)) return;
    for (const auto& e : fs::directory_iterator(path))
        walk(root, rel == "." ? e.path().filename().string() : rel + "/" + e.path().filename().string(), out);
}

// Failures are recorded but do not stop the test. An empty shows checks the exit status alone.
void run_ok(const TestMachine& m, const std::string& line, const std::string& shows) {
    Outcome o = m.run(line);
    EXPECT_EQ(o.status, 0) << line << "\n" << o;
    if (!shows.empty()) {
        EXPECT_TRUE(o.last().contains(shows)) << line << "\n" << o;
    }
}

}  // namespace

Tree tree(const std::string& folder) {
    Tree t;
    walk(folder, ".", t);
    return t;
}

std::string entry(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? describe(path, st) : "absent";
}

// Empty when the trees are equal. The first pass finds what is gone or changed, the second what is
// new.
std::string differences(const Tree& before, const Tree& after) {
    std::string out;
    for (const auto& [name, was] : before) {
        auto now = after.find(name);
        if (now == after.end()) out += "- " + name + "\n";
        else if (now->second != was) out += "~ " + name + ": " + was + "  =>  " + now->second + "\n";
    }
    for (const auto& [name, is] : after)
        if (!before.count(name)) out += "+ " + name + ": " + is + "\n";
    return out;
}

TwoDrivesAndServer::TwoDrivesAndServer()
    : m(config_with("", "", "\n[drive.D]\nfolder = \"drives/D\"\nlabel = \"DATA\"\n\n[netware]\nshell = true\n"
                            "server = \"../server\"\n")) {
    // PCTEST must be in place before the runs at the end, which set attributes through it.
    m.stubs("C:\\", {"COMMAND", "PCTEST"});
    m.write("C:\\ORVAN\\DATA0\\GLMASTER.DAT", std::string(5000, 'g'));
    m.write("C:\\ORVAN\\DATA0\\ORVAN.DAT", "release 2 data");
    m.write("C:\\ORVAN\\README.TXT", "read me\r\n");
    m.set_time("C:\\ORVAN\\README.TXT", 1989, 6, 15, 10, 30);
    fs::create_directories(m.host("C:\\ORVAN\\EMPTY"));
    fs::create_symlink("/etc/hostname", m.host("C:\\OUTSIDE"));
    m.write("D:\\LEDGER\\AR.DAT", "receivables");
    m.write("D:\\LEDGER\\AP.DAT", "payables");
    fs::create_directories(m.host("D:\\EMPTY"));
    write_file(server() + "/server.toml",
               "[[volume]]\nname = \"SYS\"\nblocks = 20000\nfree_directory_entries = 5000\n\n"
               "[[volume]]\nname = \"VOL1\"\nfolder = \"vol1\"\nblocks = 3000\nfree_directory_entries = 40\n");
    write_file(server() + "/SYS/ORVAN/ORVMENU$.QX2", "the menu");
    write_file(server() + "/SYS/PUBLIC/ORVAN.BAT", "public batch");
    fs::create_directories(server() + "/SYS/ORVAN/EMPTY");
    write_file(server() + "/vol1/ORVAN/DATA1/ORVAN.DAT", "data 1");
    // DOS's attributes, as a DOS program sets them
    run_ok(m, "PCTEST ATTR C:\\ORVAN\\DATA0\\ORVAN.DAT 21", "attr 21");
    run_ok(m, "PCTEST ATTR D:\\LEDGER\\AP.DAT 22", "attr 22");
}

// The prefixes keep equal names on different drives apart: "C:/EMPTY" is not "D:/EMPTY". A drive's
// own folder appears as "C:/.".
Tree TwoDrivesAndServer::whole() const {
    Tree all;
    auto add = [&](const std::string& prefix, const std::string& folder) {
        for (const auto& [name, what] : tree(folder)) all[prefix + name] = what;
    };
    add("C:/", m.path("drives/C"));
    add("D:/", m.path("drives/D"));
    add("SYS:/", server() + "/SYS");
    add("VOL1:/", server() + "/vol1");
    all["machine.toml"] = entry(m.path("machine.toml"));
    all["server.toml"] = entry(server() + "/server.toml");
    return all;
}

// Expects the state the constructor or a restore leaves; a second call in a row would append the
// toml sections twice.
void TwoDrivesAndServer::change_everything() const {
    run_ok(m, "PCTEST ATTR C:\\ORVAN\\DATA0\\ORVAN.DAT 20", "attr 20");
    run_ok(m, "PCTEST ATTR C:\\ORVAN\\README.TXT 23", "attr 23");
    run_ok(m, "PCTEST WRITE C:\\ORVAN\\DATA0\\GLMASTER.DAT converted", "");
    run_ok(m, "DEL D:\\LEDGER\\AR.DAT", "");
    run_ok(m, "PCTEST WRITE D:\\LEDGER\\NEW.DAT new file", "");
    run_ok(m, "MD C:\\ORVAN\\DATA1", "");
    // The bytes stay the same, so only the modification time gives this change away.
    m.set_time("D:\\LEDGER\\AP.DAT", 2001, 1, 2, 3, 4);
    fs::remove(m.host("D:\\EMPTY"));
    write_file(server() + "/SYS/ORVAN/ORVMENU$.QX2", "the converted menu");
    write_file(server() + "/vol1/ORVAN/DATA1/MORE.DAT", "more");
    fs::remove_all(server() + "/SYS/ORVAN/EMPTY");
    // Edited after the DOS runs above, which therefore still use the first configuration.
    write_file(m.path("machine.toml"), read_file(m.path("machine.toml")) + "\n[rb4]\ninterrupt = 124\n");
    write_file(server() + "/server.toml", read_file(server() + "/server.toml") + "\n[rights]\n'SYS:\\ORVAN' = 31\n");
}

std::vector<std::string> leftovers(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const std::string& f : folders) {
        std::error_code ec;
        // With ec, a folder that does not exist counts as empty instead of throwing. Subfolders
        // are not searched.
        for (const auto& e : fs::directory_iterator(f, ec)) {
            std::string name = e.path().filename().string();
            if (name.find(".orvanpc-restore-") != std::string::npos || name.rfind(".unfinished-", 0) == 0 ||
                name == "restore-journal")
                found.push_back(e.path().string());
        }
    }
    return found;
}

// Returns once the batch file has written to its log, so a test's next command meets a machine
// already at work. C:\LOG.TXT must not hold anything beforehand, or the wait ends at once.
RunningMachine::RunningMachine(const TestMachine& m) {
    m.batch("C:\\LOOP.BAT", {":TOP", "ECHO more >> C:\\LOG.TXT", "GOTO TOP"});
    std::string log = m.host("C:\\LOG.TXT");
    pid_ = fork();
    if (pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        std::string exe = bin_dir() + "/orvanpc", folder = m.folder();
        execl(exe.c_str(), exe.c_str(), "run", "-m", folder.c_str(), "--", "COMMAND /C LOOP.BAT", nullptr);
        // Reached only when execl fails; _exit leaves without running the test process's exit
        // handlers in the child.
        _exit(127);
    }
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        struct stat st;
        if (stat(log.c_str(), &st) == 0 && st.st_size > 0) return;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the machine never ran its batch file";
}

RunningMachine::~RunningMachine() {
    // After a failed fork pid_ is -1, and kill with -1 would signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // orvanpc ends the machine's programs with it
    // Waits until the process has ended, so commands after the object's scope do not race with it.
    waitpid(pid_, nullptr, 0);
}

}  // namespace snapshots_test
