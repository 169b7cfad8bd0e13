// The demo's whole conversion as `orvanpc demo --unattended` runs it on a fresh folder (the
// installation made, its snapshot taken, VERLIFT converting it with the shipped key script from
// its start to the completion message), against a host script that does the same file work: the
// installation's files written and the snapshot's copy of drive C:; the Conversion set copied into
// every data directory, the old programs removed, the batch files written, the archives unpacked,
// the renames and deletes of UNARC.BAT, the converter's release-3 files, the indexes, the tools
// deleted; every program set copied into C:\ORVAN; the attributes of the data preparation; the
// start batch file and its copy; and as many process starts as the run had (posix_spawn of
// /bin/true).
//
// BM_DemoUnattended: the whole command; host_ms, ratio, and the share of making the installation.
// BM_DemoConversion: VERLIFT's run alone on the installation, against the host script's
// conversion part; host_starts_ms is what the host script's process starts take of it.
// BM_DemoToTheProgramDiskettes: the run up to the screen before the program diskettes (then Esc at
// the first request): the conversion proper, to tell it from the loading.
// BM_ProgramStart: one program started on the PC through the command interpreter (a batch file
// of 40 PRIMER lines against one of none), the price of each of the run's process starts.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "bench/host_work.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"
#include "tools/arc_format.h"

namespace fs = std::filesystem;

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
void append_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::app) << bytes; }
void attribute(const fs::path& p, const char* value) { setxattr(p.c_str(), "user.DOSATTRIB", value, strlen(value), 0); }

std::string name_of(const fs::path& p) { return p.filename().string(); }
std::string ext_of(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// cp -a: the bytes, the attributes and the times, as the machine's files need them.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    testing_support::run_host({"/bin/cp", "-a", from.string(), to.string()});
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && name_of(e.path()) != "QPPLUS.ID" && name_of(e.path()) != ".diskette.toml")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A copy as the set load makes it: the bytes (appended for the second part of a split file) and
// the source's modification time.
void copy_stamped(const fs::path& from, const fs::path& to, bool append = false) {
    if (append) append_all(to, read_all(from));
    else write_all(to, read_all(from));
    struct stat st;
    stat(from.c_str(), &st);
    struct utimbuf times{st.st_atime, st.st_mtime};
    utime(to.c_str(), &times);
}

// Deletes the files of a directory whose names a test picks.
template <class Pick>
void delete_where(const fs::path& dir, Pick pick) {
    for (const fs::path& f : files_in(dir))
        if (pick(name_of(f))) fs::remove(f);
}

// The archive's files unpacked into a directory.
void unpack(const fs::path& archive, const fs::path& dir) {
    std::vector<arc::Entry> entries;
    arc::parse(read_all(archive), entries);
    for (const arc::Entry& e : entries) write_all(dir / e.name, e.bytes);
}

// The file work of the conversion of the demo installation in c (drive C:'s folder), the
// diskette sets in diskettes, in the order VERLIFT does it.
void host_conversion(const fs::path& c, const fs::path& diskettes, int process_starts) {
    fs::path pgm = c / "ORVAN";
    std::vector<fs::path> dirs = {pgm / "DATA0", pgm / "DATA1", pgm / "DATA2"};
    write_all(c / "OK.OK", "C:\\ORVAN\\DATA0\\\r\nC:\\ORVAN\\DATA1\\\r\nC:\\ORVAN\\DATA2\\\r\n");
    // the Conversion set into every data directory
    fs::path cv = diskettes / "CV" / "DISK1";
    for (const fs::path& d : dirs) {
        for (const fs::path& f : files_in(cv / "PGMS")) copy_stamped(f, d / f.filename());
        for (const fs::path& f : files_in(cv)) copy_stamped(f, d / f.filename());
    }
    // the old programs
    fs::copy_file(pgm / "ORVMENU$.EXE", pgm / "ORVMENU$.QX2", fs::copy_options::overwrite_existing);
    delete_where(pgm, [](const std::string& n) {
        std::string e = ext_of(n);
        return n != "PKXARC.COM" && (e == "EXE" || e == "COM" || e == "DFN" || e == "HLP" || e == "BAT");
    });
    // the data files made normal
    for (const fs::path& d : dirs)
        for (const fs::path& f : files_in(d)) attribute(f, "0x0");
    // each directory converted
    for (const fs::path& d : dirs) {
        write_all(d / "UNARC.BAT", std::string(28 * 28, 'u'));
        write_all(d / "CONVERT.TMP", "begun\r\n");
        write_all(d / "BAD.BAD", "not finished\r\n");
        unpack(d / "223.ARC", d);
        for (const char* n : {"PRINTER.CTL", "PBMASTER.IDX", "CLIENT.IDX"})
            if (fs::exists(d / n)) fs::rename(d / n, d / (std::string(n) + ".KEPT"));
        delete_where(d, [](const std::string& n) {
            std::string e = ext_of(n);
            return e == "IDX" || (e.size() == 3 && e[0] == 'K') || e == "DFN" || e == "PRE" || e == "CTL" || e == "INV" ||
                   e == "TAB" || (n.size() > 5 && n.compare(2, 3, "LOG") == 0);
        });
        for (const char* n : {"PRINTER.CTL", "PBMASTER.IDX", "CLIENT.IDX"})
            if (fs::exists(d / (std::string(n) + ".KEPT"))) fs::rename(d / (std::string(n) + ".KEPT"), d / n);
        for (const fs::path& f : files_in(d)) {
            std::string n = name_of(f);
            if (ext_of(n) == "DAT" && n.rfind("ORVAN", 0) != 0 && n != "QXPRNTRS.DAT")
                fs::rename(f, d / (n.substr(0, n.find('.')) + ".OLD"));
        }
        unpack(d / "REINDX.ARC", d);
        bench_support::spawn_true();  // the converter, which writes the release-3 files
        write_all(d / "BAD.BAD", "not finished\r\n");
        write_all(d / "CONVERT.TMP", "Converted\r\n");
        for (const fs::path& f : files_in(d))
            if (ext_of(name_of(f)) == "OLD") {
                std::string n = name_of(f);
                write_all(d / (n.substr(0, n.find('.')) + ".DAT"), "ORVAN3 " + n + "\r\n" + read_all(f));
            }
        fs::remove(d / "BAD.BAD");
        for (const char* n : {"ORVANTRM.DAT", "ORVANTRM.IDX"}) fs::copy_file(pgm / n, d / n, fs::copy_options::overwrite_existing);
        fs::copy_file(d / "QXIDX.DAT", pgm / "QXIDX.DAT", fs::copy_options::overwrite_existing);
        write_all(d / "FINCONV.BAT", std::string(12 * 30, 'f'));
        write_all(d / "CONVERT3.BAT", std::string(30 * 40, 'c'));
    }
    // each directory re-indexed
    for (const fs::path& d : dirs) {
        delete_where(d, [](const std::string& n) { return ext_of(n) == "OLD"; });
        std::set<std::string> listed;
        for (const char* ctl : {"C1REIDX.CTL", "C2REIDX.CTL", "C3REIDX.CTL", "C4REIDX.CTL"}) {
            std::string text = read_all(d / ctl);
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                at = end == std::string::npos ? text.size() : end + 1;
                std::string word = line.substr(0, line.find_first_of(" \r"));
                if (!word.empty() && word[0] != ';') listed.insert(word);
            }
        }
        listed.insert("ORVANOPR.DAT");
        for (const std::string& n : listed)
            if (fs::exists(d / n))
                write_all(d / (n.substr(0, n.find('.')) + ".IDX"),
                          "ORVAN3 INDEX OF " + n + ", " + std::to_string(fs::file_size(d / n)) + " BYTES\r\n");
        fs::copy_file(d / "ORVANTRM.IDX", pgm / "ORVANTRM.IDX", fs::copy_options::overwrite_existing);
        delete_where(d, [](const std::string& n) {
            std::string e = ext_of(n);
            return e == "EXE" || e == "COM" || e == "ARC" || e == "BAT" || n.rfind("ORVANTRM.", 0) == 0 || n.rfind("AU", 0) == 0;
        });
    }
    // the program sets, the System set's root first
    write_all(pgm / "IUNEWMST.NM3", std::string(50, 'N'));
    fs::create_directory(pgm / "IFF");
    for (const char* code : {"QX", "PB", "AR", "AP", "GL"}) {
        std::set<std::string> written;
        for (int n = 1; fs::exists(diskettes / code / ("DISK" + std::to_string(n))); ++n) {
            fs::path disk = diskettes / code / ("DISK" + std::to_string(n));
            std::vector<fs::path> files = files_in(disk / "PGMS");
            if (n == 1 && std::string(code) == "QX") {
                std::vector<fs::path> root = files_in(disk);
                files.insert(files.begin(), root.begin(), root.end());
            }
            for (const fs::path& f : files) copy_stamped(f, pgm / f.filename(), !written.insert(name_of(f)).second);
        }
        write_all(pgm / "IUNEWMST.NM3", std::string(50, 'Y'));
    }
    // the data prepared, the start batch file and its copy, the records of the run removed
    for (const fs::path& d : dirs)
        for (const fs::path& f : files_in(d)) attribute(f, "0x80");
    write_all(pgm / "ORVAN.BAT", "ECHO OFF\r\nREM Orvan 3 start batch file\r\nC:\r\nCD \\ORVAN\r\nORVMENU$\r\n");
    fs::copy_file(pgm / "ORVAN.BAT", c / "ORVAN.BAT", fs::copy_options::overwrite_existing);
    fs::remove(pgm / "ORVMENU$.QX2");
    fs::remove(pgm / "IUNEWMST.NM3");
    // the process starts the run had, less the converter's three above
    for (int i = 3; i < process_starts; ++i) bench_support::spawn_true();
}

// The installation as `orvanpc demo --prepare` makes it, kept to copy from.
struct Prepared {
    TempDir keep;
    fs::path machine = keep / "demo";
    Prepared() {
        RunResult r = testing_support::orvanpc({"demo", "--prepare", machine.string()});
        if (r.status != 0) throw std::runtime_error("orvanpc demo --prepare failed: " + r.err);
    }
};

std::string shipped_keys() { return testing_support::source_dir() + "/tools/demo_conversion.keys"; }

// A run of VERLIFT on the machine with a key script; its process starts (execs and chains), or
// -1 when it did not end as it must.
int verlift_run(const fs::path& machine, const std::string& keys, const std::string& last_row_20) {
    TempDir records;
    RunResult r = testing_support::orvanpc(
        {"run", "--keys", keys, "--events", records / "events.txt", "--", "VERLIFT"}, machine.string());
    if (r.status != 0 || r.out.find(last_row_20) == std::string::npos) {
        std::fprintf(stderr, "orvanpc run ended with %d: %s\n%s\n", r.status, r.err.c_str(), r.out.c_str());
        return -1;
    }
    int starts = 0;
    std::ifstream events(records / "events.txt");
    for (std::string line; std::getline(events, line);)
        if (line.rfind("exec ", 0) == 0 || line.rfind("chain ", 0) == 0) ++starts;
    return starts;
}

const char* const COMPLETED = "Conversion from Orvan 2 to Orvan 3 has completed successfully.";

// The demo's process starts, counted once.
int demo_process_starts(const Prepared& p) {
    TempDir scratch;
    copy_tree(p.machine, scratch / "demo");
    return verlift_run(scratch / "demo", shipped_keys(), COMPLETED);
}

void BM_DemoUnattended(benchmark::State& state) {
    Prepared p;
    int starts = demo_process_starts(p);
    if (starts < 0) return state.SkipWithError("the conversion did not complete");
    double run_seconds = 0, prepare_seconds = 0;
    for (auto _ : state) {
        TempDir fresh;
        auto t0 = std::chrono::steady_clock::now();
        RunResult r = testing_support::orvanpc({"demo", "--unattended", fresh / "demo"});
        run_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r.status != 0) state.SkipWithError("orvanpc demo --unattended failed");
        state.PauseTiming();
        TempDir other;
        auto t1 = std::chrono::steady_clock::now();
        testing_support::orvanpc({"demo", "--prepare", other / "demo"});
        prepare_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        state.ResumeTiming();
    }
    // the host script: the installation's files (drives and diskettes) written, drive C: copied
    // for the snapshot, then the conversion's file work
    double host_seconds = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        TempDir fresh;
        fs::path m = fresh / "demo";
        auto t0 = std::chrono::steady_clock::now();
        fs::create_directories(m / "snapshot");
        fs::copy(p.machine / "drives", m / "drives", fs::copy_options::recursive);
        fs::copy(p.machine / "diskettes", m / "diskettes", fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(m / "drives" / "C" / "ORVAN"))
            if (e.is_regular_file()) attribute(e.path(), "0x0");
        fs::copy(m / "drives" / "C", m / "snapshot" / "drive-C", fs::copy_options::recursive);
        host_conversion(m / "drives" / "C", m / "diskettes", starts);
        host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    double n = double(state.iterations());
    state.counters["process_starts"] = starts;
    state.counters["prepare_ms"] = 1000 * prepare_seconds / n;
    state.counters["host_ms"] = 1000 * host_seconds / n;
    state.counters["ratio"] = run_seconds / host_seconds;
}

void BM_DemoConversion(benchmark::State& state) {
    Prepared p;
    TempDir scratch;
    fs::path machine = scratch / "demo";
    int starts = 0;
    double run_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copy_tree(p.machine, machine);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        starts = verlift_run(machine, shipped_keys(), COMPLETED);
        run_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (starts < 0) state.SkipWithError("the conversion did not complete");
    }
    double host_seconds = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        copy_tree(p.machine, machine);
        auto t0 = std::chrono::steady_clock::now();
        host_conversion(machine / "drives" / "C", machine / "diskettes", starts);
        host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // the host script's process starts alone
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < starts; ++i) bench_support::spawn_true();
    double starts_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["process_starts"] = starts;
    state.counters["host_ms"] = 1000 * host_seconds / double(state.iterations());
    state.counters["host_starts_ms"] = 1000 * starts_seconds;
    state.counters["ratio"] = run_seconds / host_seconds;
}

void BM_DemoToTheProgramDiskettes(benchmark::State& state) {
    Prepared p;
    TempDir scratch;
    fs::path machine = scratch / "demo";
    std::string script = read_all(shipped_keys());
    script = script.substr(0, script.find("{expect 25 \"Press <Enter> when System diskette #1 is loaded.\"}")) + " ESC\n";
    write_all(scratch / "keys.txt", script);
    int starts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        copy_tree(p.machine, machine);
        state.ResumeTiming();
        starts = verlift_run(machine, scratch / "keys.txt", "Orvan2 to Orvan3");
        if (starts < 0) state.SkipWithError("the conversion did not run");
    }
    state.counters["process_starts"] = starts;
}

void BM_ProgramStart(benchmark::State& state) {
    Prepared p;
    fs::path c = p.machine / "drives" / "C";
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "PRIMER\r\n";
    write_all(c / "FORTY.BAT", lines);
    write_all(c / "NONE.BAT", "REM\r\n");
    double forty = 0, none = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        testing_support::orvanpc({"run", "--", "FORTY"}, p.machine.string());
        auto t1 = std::chrono::steady_clock::now();
        testing_support::orvanpc({"run", "--", "NONE"}, p.machine.string());
        auto t2 = std::chrono::steady_clock::now();
        forty += std::chrono::duration<double>(t1 - t0).count();
        none += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["per_start_ms"] = 1000 * (forty - none) / 40 / double(state.iterations());
    state.counters["orvanpc_run_ms"] = 1000 * none / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_DemoUnattended)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DemoConversion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DemoToTheProgramDiskettes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ProgramStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
