// VERLIFT converting three data directories of 20 MB each (the fixture builder's module files of
// every module, a long payables journal), from its start to the end of the last re-indexing (and the first program diskette's request), run
// headless by a key script; against a host script that does the same file work on a copy of the
// same data: the same copies (the Conversion set into every directory, the converter's release-3
// files, the term and index files), renames and deletes, and as many process starts as the run
// had (posix_spawn of /bin/true).
//
// BM_Verlift reports the host script's time of the same data as host_ms and the ratio of the run's
// time to it.
// BM_VerliftSmall is the same run on small data directories: what does not grow with the data
// (process starts, screens). BM_AuditrOnTwentyMegabytes is AUDITR alone on the three directories.
#include <benchmark/benchmark.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/host_work.h"
#include "tests/support/harness.h"
#include "tests/support/machine.h"
#include "tools/fixture.h"

namespace fs = std::filesystem;

namespace {

using testing_support::Outcome;
using testing_support::TestMachine;

// the floppy drive, the introduction, the confirmation; then a key at the screen before the program
// diskettes and Esc at the first request: the run ends after the conversion
const char* const KEYS = "\"A\" ENTER SPACE \"Y\" ENTER ESC";
const std::string EVERY_MODULE = "modules = [\"PB\", \"MB\", \"AR\", \"TH\", \"PR\", \"AP\", \"GL\", \"JT\", \"MO\", \"JE\"]\n";
const char* const OTHERS[] = {"ORVANOPR.DAT", "QXPRNTRS.DAT", "QXDEPT.DAT", "JTDEPT.DAT", "MOSPOT.DAT",
                              "QXIDX.DAT",    "GLMASTER.IDX", "PBMASTER.IDX", "CLIENT.IDX", "PRINTER.CTL"};
const char* const MASTERS[] = {"PBMASTER.DAT", "MBMASTER.DAT", "ARMASTER.DAT", "THMASTER.DAT", "PRMAST.DAT",
                               "APMASTER.DAT", "GLMASTER.DAT", "JTMASTER.DAT", "MOPARAMS.DAT", "JEMASTER.DAT"};

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_all(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A machine with the installation: C:\ORVAN with its old programs, DATA0 to DATA2 with a journal
// of `journal` records each, the master files backed up, the kit in C:\ and the Conversion set in A:.
struct Installation {
    TestMachine m;
    fs::path pristine;  // drives/C as written, copied back before each run
    testing_support::TempDir keep;

    explicit Installation(int journal)
        : m() {
        std::string toml = testing_support::config_with("size = \"32M\"", "size = \"256M\"");
        size_t at = toml.find("# disk = \"diskettes/kit\"");
        toml.replace(at, std::string("# disk = \"diskettes/kit\"").size(), "disk = \"sets/CV/DISK1\"");
        m.write_toml(toml);
        m.stubs("C:\\", {"COMMAND", "VERLIFT", "PRIMER", "AUDITR"});
        testing_support::orvanpc({"sets", "--stamp", "03-01-1990 08:00:00", m.path("sets")});
        m.write("C:\\ORVAN\\ORVMENU$.EXE", "menu");
        m.write("C:\\ORVAN\\ORVANTRM.DAT", "terms");
        m.write("C:\\ORVAN\\ORVANTRM.IDX", "terms index");
        for (int k = 0; k < 3; ++k) {
            std::string dir = "C:\\ORVAN\\DATA" + std::to_string(k) + "\\";
            fixture::write_data_folder(
                m.host(dir), fixture::parse_description(EVERY_MODULE + "[AP]\njournal = " + std::to_string(journal) + "\n"));
            for (const char* name : OTHERS) m.write(dir + name, std::string(4096, 'x'));
            for (const char* name : MASTERS) {
                m.write(dir + name, std::string(8192, 'm'));
                setxattr(m.host(dir + name).c_str(), "user.DOSATTRIB", "0x0", 3, 0);
            }
        }
        pristine = keep / "C";
        fs::copy(m.drive_c(), pristine, fs::copy_options::recursive);
    }
    void restore() {
        fs::remove_all(m.drive_c());
        fs::copy(pristine, m.drive_c(), fs::copy_options::recursive);
        for (int k = 0; k < 3; ++k)
            for (const char* name : MASTERS)
                setxattr(m.host("C:\\ORVAN\\DATA" + std::to_string(k) + "\\" + name).c_str(), "user.DOSATTRIB", "0x0", 3, 0);
    }
};

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The conversion's file work on the host, in the same order: the tools into every directory;
// then per directory the preparation (indexes deleted, .DAT renamed to .OLD), the converter's
// release-3 files, the copies of the term and index files; then per directory the .OLD files
// deleted, the indexes written, the term index and the spot file copied, the tools deleted.
void host_conversion(const fs::path& c, const fs::path& tools, int process_starts) {
    fs::path pgm = c / "ORVAN";
    std::vector<fs::path> dirs = {pgm / "DATA0", pgm / "DATA1", pgm / "DATA2"};
    std::vector<fs::path> tool_files;
    for (const auto& e : fs::recursive_directory_iterator(tools))
        if (e.is_regular_file() && e.path().filename() != "QPPLUS.ID" && e.path().filename() != ".diskette.toml")
            tool_files.push_back(e.path());
    for (const fs::path& d : dirs)
        for (const fs::path& t : tool_files) fs::copy_file(t, d / t.filename(), fs::copy_options::overwrite_existing);
    fs::copy_file(pgm / "ORVMENU$.EXE", pgm / "ORVMENU$.QX2", fs::copy_options::overwrite_existing);
    fs::remove(pgm / "ORVMENU$.EXE");
    for (const fs::path& d : dirs) {
        for (const auto& e : fs::directory_iterator(d)) {
            std::string name = e.path().filename().string();
            if (ends_with(name, ".IDX") && name != "PBMASTER.IDX" && name != "CLIENT.IDX") fs::remove(e.path());
        }
        std::vector<fs::path> data;
        for (const auto& e : fs::directory_iterator(d))
            if (ends_with(e.path().filename().string(), ".DAT") && e.path().filename().string().rfind("ORVAN", 0) != 0)
                data.push_back(e.path());
        for (const fs::path& f : data) {
            fs::path old = f;
            old.replace_extension(".OLD");
            fs::rename(f, old);
            write_all(f, "ORVAN3 " + old.filename().string() + "\r\n" + read_all(old));
        }
        fs::copy_file(pgm / "ORVANTRM.DAT", d / "ORVANTRM.DAT", fs::copy_options::overwrite_existing);
        fs::copy_file(pgm / "ORVANTRM.IDX", d / "ORVANTRM.IDX", fs::copy_options::overwrite_existing);
        fs::copy_file(d / "QXIDX.DAT", pgm / "QXIDX.DAT", fs::copy_options::overwrite_existing);
    }
    for (const fs::path& d : dirs) {
        std::vector<fs::path> olds, indexed;
        for (const auto& e : fs::directory_iterator(d)) {
            std::string name = e.path().filename().string();
            if (ends_with(name, ".OLD")) olds.push_back(e.path());
            if (ends_with(name, ".DAT")) indexed.push_back(e.path());
        }
        for (const fs::path& f : olds) fs::remove(f);
        for (const fs::path& f : indexed) {
            fs::path idx = f;
            idx.replace_extension(".IDX");
            write_all(idx, "ORVAN3 INDEX OF " + f.filename().string() + ", " + std::to_string(fs::file_size(f)) + " BYTES\r\n");
        }
        fs::copy_file(d / "ORVANTRM.IDX", pgm / "ORVANTRM.IDX", fs::copy_options::overwrite_existing);
        fs::copy_file(d / "MOSPOT.DAT", d / "MOSPOT.OLD", fs::copy_options::overwrite_existing);
        for (const fs::path& t : tool_files) fs::remove(d / t.filename());
        fs::remove(d / "ORVANTRM.DAT");
        fs::remove(d / "ORVANTRM.IDX");
    }
    for (int i = 0; i < process_starts; ++i) bench_support::spawn_true();
}

// A run of VERLIFT on the installation; its process starts (execs and chains).
int verlift_run(Installation& inst, benchmark::State& state) {
    Outcome o = inst.m.run("VERLIFT", KEYS);
    if (o.status != 0 || !inst.m.exists("C:\\ORVAN\\DATA2\\ORVANOPR.IDX")) state.SkipWithError("the conversion failed");
    return int(o.events_starting("exec ").size() + o.events_starting("chain ").size());
}

void verlift(benchmark::State& state, int journal, bool against_host) {
    Installation inst(journal);
    int starts = 0;
    double run_seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        starts = verlift_run(inst, state);
        run_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        inst.restore();
        state.ResumeTiming();
    }
    state.counters["process_starts"] = starts;
    if (!against_host) return;
    // the host script on a copy of the same data, timed as often as the run
    testing_support::TempDir scratch;
    double host_seconds = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        fs::remove_all(scratch / "C");
        fs::copy(inst.pristine, scratch / "C", fs::copy_options::recursive);
        auto t0 = std::chrono::steady_clock::now();
        host_conversion(scratch / "C", inst.m.path("sets/CV/DISK1"), starts);
        host_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["host_ms"] = 1000 * host_seconds / double(state.iterations());
    state.counters["ratio"] = run_seconds / host_seconds;
}

void BM_Verlift(benchmark::State& state) { verlift(state, 205000, true); }
void BM_VerliftSmall(benchmark::State& state) { verlift(state, 10, false); }

void BM_AuditrOnTwentyMegabytes(benchmark::State& state) {
    Installation inst(205000);
    inst.m.write("C:\\OK.OK", "C:\\ORVAN\\DATA0\\\r\nC:\\ORVAN\\DATA1\\\r\nC:\\ORVAN\\DATA2\\\r\n");
    for (auto _ : state)
        if (inst.m.run("AUDITR").status != 0) state.SkipWithError("AUDITR failed");
}

}  // namespace

BENCHMARK(BM_Verlift)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VerliftSmall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AuditrOnTwentyMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
