// The program loading across runs: a damaged diskette stops it with the load-failure report and
// the next run, a restart, loads only the modules not yet loaded; a run killed while a set is
// being copied (or at the start batch file) is offered the restart and completes, converting
// nothing again and losing no data file; a run killed during the conversion is offered no
// restart, and the next run stops as converted before without changing a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "pc/machine.h"
#include "pc/screen_text.h"
#include "tests/verlift/verlift_fixture.h"

extern char** environ;

namespace {

using namespace verlift_test;

const std::string D0 = "C:\\ORVAN\\DATA0\\", D1 = "C:\\ORVAN\\DATA1\\";
const std::string RESTART = "Is this a restart for mounting program diskettes (Y/N) ?";
const std::string COMPLETED = "Conversion from Orvan 2 to Orvan 3 has completed successfully.";
// The modules of the data sets, in the module table's order: System, Production Billing,
// Accounts Payable, General Ledger.
const std::vector<std::string> SETS = {"QX", "PB", "AP", "GL"};

// The record of a loading that has the System, Production Billing and Accounts Payable sets in,
// and General Ledger's not.
const std::string GL_NOT_LOADED = "YYYYNNNNNNNNYYYNNNNNNNNNNN" + std::string(24, ' ');

bool ran_any(const Outcome& o, const std::vector<std::string>& programs) {
    for (const std::string& e : o.events_starting("exec "))
        for (const std::string& p : programs)
            if (e.find(p) != std::string::npos) return true;
    return false;
}

class Loading : public VerliftScenario {
protected:
    // The program directory holds every file of these sets whole.
    void expect_loaded(const std::vector<std::string>& codes) const {
        for (const std::string& code : codes)
            for (const auto& [name, bytes] : set_files(m.path("sets/" + code), code == "QX"))
                EXPECT_EQ(m.read("C:\\ORVAN\\" + name), bytes) << code << " " << name;
    }
    // Each release-2 data file of a directory is there as it was, as its .OLD (renamed for the
    // converter), or converted from it; JTDEPT's data in QXDEPT's place.
    void expect_recoverable(const std::string& d) const {
        const std::map<std::string, std::string>& files = release2.at(d);
        for (const auto& [name, bytes] : files) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".DAT") continue;
            if (name == "QXDEPT.DAT" && files.count("JTDEPT.DAT")) continue;  // replaced by JTDEPT's
            std::string own = name.substr(0, name.size() - 4);
            std::string base = own == "JTDEPT" ? "QXDEPT" : own;
            auto holds = [&](const std::string& file, const std::string& text) {
                return testing_support::exists(host(d + file)) && testing_support::read_file(host(d + file)) == text;
            };
            bool kept = holds(name, bytes);
            bool renamed = holds(own + ".OLD", bytes) || holds(base + ".OLD", bytes);
            bool converted = holds(base + ".DAT", "ORVAN3 " + base + ".OLD\r\n" + bytes);
            EXPECT_TRUE(kept || renamed || converted) << d << name;
        }
    }
    // The keys of a restart: the floppy drive, "Y", the screen before the diskettes.
    std::string restart_keys() const { return std::string(FLOPPY_A) + "{expect 25 " + keys_of(RESTART) + "} \"Y\"\n" + READY_TO_MOUNT; }
};

TEST_F(Loading, ADamagedDisketteStopsTheLoadingAndTheRestartLoadsTheRest) {
    program_directory();
    // the QP link is marked in the data, and never loaded
    data_directory(D0, std::string(MODULES) + "marks = [\"PB\", \"AP\", \"GL\", \"QP\"]\n");
    sets({"damaged:GL:1:PGMS\\GLPOST.EXE"});
    const std::string rw = "R/W error SRC='A:' DEST='C:'.  Press <Esc>.";
    Outcome o = run(through_confirmation() + READY_TO_MOUNT + set_diskettes("QX") + set_diskettes("PB") +
                    set_diskettes("AP") + diskette_keys("GL", 1) + "{expect 25 " + keys_of(rw) + "} ENTER");
    ASSERT_EQ(o.status, 0) << o;
    const Screen& report = o.screens.at(o.screens.size() - 2);
    EXPECT_TRUE(shows(report, 23, 1, "(RC =-7   IORC =-6)")) << report;
    EXPECT_TRUE(shows(report, 25, 1, rw)) << report;
    EXPECT_FALSE(o.last().contains(COMPLETED)) << o.last();
    EXPECT_EQ(cursor_row(), 21);
    for (const Screen& s : o.screens) EXPECT_FALSE(s.contains("QP+/Orvan Link")) << s;
    // the three sets before it are marked in the record; the damaged file is not left half
    // written; the old menu's copy stays for the next run to find the program directory by
    EXPECT_EQ(m.read("C:\\ORVAN\\IUNEWMST.NM3"), GL_NOT_LOADED);
    EXPECT_FALSE(m.exists("C:\\ORVAN\\GLPOST.EXE"));
    EXPECT_TRUE(m.exists("C:\\ORVAN\\ORVMENU$.QX2"));
    expect_loaded({"QX", "PB", "AP"});

    // a good General Ledger set: the restart loads it alone and completes
    sets();
    Outcome again = run(restart_keys() + set_diskettes("GL") + diskette_keys("CV", 1));
    ASSERT_EQ(again.status, 0) << again;
    EXPECT_EQ(again.last().row(20), COMPLETED) << again.last();
    EXPECT_EQ(again.events_starting("insert A: "),
              (std::vector<std::string>{"insert A: sets/GL/DISK1", "insert A: sets/GL/DISK2", "insert A: sets/CV/DISK1"}));
    EXPECT_FALSE(ran_any(again, {"UNARC.BAT", "TWO23", "CONVERT3.BAT", "AUDITR"}));
    expect_loaded(SETS);
    EXPECT_FALSE(m.exists("C:\\ORVAN\\IUNEWMST.NM3"));
    EXPECT_FALSE(m.exists("C:\\ORVAN\\ORVMENU$.QX2"));
    expect_converted(D0);
}

// A process that has not ended (a zombie has).
bool running(pid_t pid) {
    std::string stat = testing_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    return !stat.empty() && stat.substr(stat.rfind(')') + 2, 1) != "Z";
}

// orvanpc run in the background, as an operator's terminal session that is killed.
class Background {
public:
    Background(const std::string& machine, const std::string& keys_file) : machine_(machine) {
        std::string orvanpc = testing_support::bin_dir() + "/orvanpc";
        std::vector<std::string> args{orvanpc, "run", "-m", machine, "--keys", keys_file, "--", "VERLIFT"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(posix_spawn(&pid_, orvanpc.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (pid_ > 0) kill_all();
    }

    // Waits until row 25 of the machine's screen shows text; false when orvanpc ended first or
    // the text did not come within 30 seconds.
    bool wait_for_row_25(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = 0;
                return false;
            }
            std::vector<std::string> rows;
            try {
                pc::Machine& pcm = pc::map_machine(machine_ + "/state");
                rows = pc::screen_rows(pcm.mem, pcm.kernel->display);
                pc::detach();
            } catch (const std::exception&) {
                // the machine is not booted yet
            }
            if (rows.size() == 25 && rows[24].find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // SIGKILL of every program of the machine and of orvanpc, then the wait until all are gone.
    void kill_all() {
        std::vector<pid_t> programs;
        pc::Machine& pcm = pc::map_machine(machine_ + "/state");
        for (int d = 0; d <= pcm.kernel->depth && d < pc::MAX_DEPTH; ++d)
            if (pcm.kernel->processes[d].host_pid > 0) programs.push_back(pcm.kernel->processes[d].host_pid);
        pc::detach();
        for (pid_t p : programs) ::kill(p, SIGKILL);
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        for (pid_t p : programs)
            for (int i = 0; i < 500 && running(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    std::string machine_;
    pid_t pid_ = 0;
};

TEST_F(Loading, KilledHalfWayTheRestartCompletes) {
    // Each run goes through the conversion and stops at a request for a diskette, where it is
    // killed while keys it ignores keep it busy: in the middle of General Ledger's set, whose
    // first diskette is copied and whose last file goes on on the second; and at the start batch
    // file, when every set is loaded and the data prepared.
    struct Case {
        std::string where;
        std::string keys;       // after the confirmation, up to the request
        std::string request;    // on row 25 when it is killed
        std::string record;     // the load-progress record the kill leaves
        std::string restart;    // the restart's diskettes
    } cases[] = {
        {"a set being copied", READY_TO_MOUNT + set_diskettes("QX") + set_diskettes("PB") + set_diskettes("AP") +
                                   diskette_keys("GL", 1),
         diskette_request("General Ledger", 2), GL_NOT_LOADED, set_diskettes("GL") + diskette_keys("CV", 1)},
        {"the start batch file", program_diskettes(SETS).substr(0, program_diskettes(SETS).size() - diskette_keys("CV", 1).size()),
         diskette_request(" Conversion", 1), "YYYYNNNNNNNNYYYYNNNNNNNNNN" + std::string(24, ' '), diskette_keys("CV", 1)},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(m.host("C:\\ORVAN"));
        std::filesystem::remove(m.host("C:\\ORVAN.BAT"));
        installation(2);
        testing_support::write_file(m.beside("killed.keys"),
                                    through_confirmation() + c.keys + "\"" + std::string(200000, 'x') + "\"\n");
        {
            Background run(m.folder(), m.beside("killed.keys"));
            ASSERT_TRUE(run.wait_for_row_25(c.request)) << c.where;
            run.kill_all();
        }
        // what the kill left: the record, the data converted
        EXPECT_EQ(m.read("C:\\ORVAN\\IUNEWMST.NM3"), c.record) << c.where;
        std::map<std::string, std::map<std::string, std::string>> converted;
        for (const std::string& d : {D0, D1}) {
            expect_converted(d);
            converted[d] = folder_files(host(d.substr(0, d.size() - 1)));
        }
        if (c.record == GL_NOT_LOADED) {
            // General Ledger's split file half written
            std::string split = "GLLIB.OVL";
            EXPECT_LT(m.read("C:\\ORVAN\\" + split).size(), set_files(m.path("sets/GL"), false)[split].size());
        }

        // the next start offers the restart, loads what is not loaded yet and completes
        Outcome o = run(restart_keys() + c.restart);
        ASSERT_EQ(o.status, 0) << c.where << o;
        EXPECT_EQ(o.last().row(20), COMPLETED) << c.where << o.last();
        EXPECT_FALSE(ran_any(o, {"UNARC.BAT", "TWO23", "CONVERT3.BAT", "AUDITR", "PKXARC"})) << c.where;
        expect_loaded(SETS);
        // every data file as the conversion left it, with the attributes of the new release
        for (const std::string& d : {D0, D1}) {
            EXPECT_EQ(folder_files(host(d.substr(0, d.size() - 1))), converted[d]) << c.where << d;
            for (const auto& [name, bytes] : converted[d])
                EXPECT_EQ(dos_attributes(m.host(d + name)), "0x80") << c.where << d << name;
        }
        EXPECT_TRUE(m.read("C:\\ORVAN.BAT").find("MAKEBAT") != std::string::npos) << c.where;
        EXPECT_FALSE(m.exists("C:\\ORVAN\\IUNEWMST.NM3")) << c.where;
        EXPECT_FALSE(m.exists("C:\\ORVAN\\ORVMENU$.QX2")) << c.where;
    }
}

TEST_F(Loading, KilledDuringTheConversionTheNextRunStopsAndLosesNothing) {
    installation(3);
    // killed the moment the second directory's UNARC.BAT is written: the first is converted,
    // the second about to be, the third untouched
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, host("C:\\ORVAN\\DATA1").c_str(), IN_CREATE), 0);
    testing_support::write_file(m.beside("killed.keys"), through_confirmation());
    {
        Background run(m.folder(), m.beside("killed.keys"));
        bool written = false;
        alignas(inotify_event) char events[4096];
        for (pollfd p{watch, POLLIN, 0}; !written && poll(&p, 1, 30000) == 1;) {
            ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(events + at);
                written = written || (e->len > 0 && std::string(e->name) == "UNARC.BAT");
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        run.kill_all();
        ASSERT_TRUE(written);
    }
    close(watch);
    // nothing of the program loading yet: no restart to offer
    EXPECT_FALSE(m.exists("C:\\ORVAN\\IUNEWMST.NM3"));
    std::map<std::string, std::map<std::string, std::string>> after_kill;
    for (const std::string& d : {D0, D1, std::string("C:\\ORVAN\\DATA2\\")}) {
        expect_recoverable(d);
        after_kill[d] = folder_files(host(d.substr(0, d.size() - 1)));
    }

    // the next run finds the first directory converted and stops there, changing nothing
    Outcome o = run(through_confirmation() + "{expect 4 \"It appears the conversion program has run before.\"} SPACE");
    ASSERT_EQ(o.status, 0) << o;
    EXPECT_FALSE(ran_any(o, {"UNARC.BAT", "TWO23", "CONVERT3.BAT", "AUDITR", "PKXARC"}));
    for (const auto& [d, files] : after_kill) EXPECT_EQ(folder_files(host(d.substr(0, d.size() - 1))), files) << d;
}

}  // namespace
