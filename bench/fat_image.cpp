// Reading every file of a full 1.44M diskette in 15360-byte blocks through int 21h (open, reads,
// close), from an image file against the same files in a diskette folder, measured in one run.
// At the end the ratio of their throughputs is printed beside the limit it is held to.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/ratio_reporter.h"
#include "tests/support/machine.h"
#include "pc/drives/fat12.h"
#include "pc/drives/fat_image.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t NAME_AT = 0x0000;
constexpr uint16_t BUFFER_AT = 0x1000;
constexpr uint16_t BLOCK = 15360;
constexpr uint8_t TYPE_144M = 3;

// A machine whose drive A: (1.44M) gets either diskette: the image or the folder, each holding
// the same files, the diskette full.
struct Bench {
    testing_support::TestMachine m{one_44m_drive()};
    std::string root = m.folder();
    std::string image, folder;
    std::vector<std::string> names;
    uint64_t bytes = 0;

    Bench() {
        m.boot_here();
        image = root + "/full.img";
        folder = root + "/full";
        std::vector<uint8_t> disk = pc::fat12::formatted(TYPE_144M, "FULL", 0, 0x21);
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
        fs::create_directories(folder);
        std::ofstream(folder + "/.diskette.toml") << "label = \"FULL\"\ntype = \"1.44M\"\n";
        // Fourteen files of 100000 bytes and one that takes the clusters left.
        pc::FatImage drive(image);
        for (int i = 0;; ++i) {
            pc::SpaceInfo space;
            drive.space(space);
            uint32_t left = uint32_t(space.free_clusters) * 512;
            if (left == 0) break;
            char name[24];
            std::snprintf(name, sizeof name, "FILE%02d.DAT", i % 100);
            std::string data(std::min<uint32_t>(left, 100000), '\0');
            for (size_t k = 0; k < data.size(); ++k) data[k] = char((k + i) * 2654435761u >> 24);
            std::unique_ptr<pc::File> f;
            uint32_t done = 0;
            if (!drive.create({name}, pc::attr::ARCHIVE, f).ok() || !f->write(0, data.data(), uint32_t(data.size()), done).ok())
                throw std::runtime_error("cannot fill the image");
            std::ofstream(folder + "/" + name, std::ios::binary) << data;
            names.push_back(std::string("A:\\") + name);
            bytes += data.size();
        }
    }
    static std::string one_44m_drive() {
        std::string toml = pc::default_config_text();
        return toml.replace(toml.find("type = \"1.2M\""), 13, "type = \"1.44M\"");
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

pc::Regs call(pc::Regs r) {
    pc::intr(0x21, r);
    return r;
}

// Every file of the diskette at host path `diskette`, read whole through DOS.
void read_every_file(benchmark::State& state, const std::string& diskette) {
    Bench& b = bench();
    pc::set_diskette(pc::machine().kernel->drives[0], diskette);
    for (auto _ : state) {
        uint64_t got_bytes = 0;
        for (const std::string& name : b.names) {
            pc::machine().mem.write_asciiz(pc::DATA_SEGMENT, NAME_AT, name);
            pc::Regs o;
            o.ax = 0x3D00;
            o.ds = pc::DATA_SEGMENT;
            o.dx = NAME_AT;
            o = call(o);
            if (o.carry()) {
                state.SkipWithError("open failed");
                return;
            }
            pc::Regs rd;
            rd.ax = 0x3F00, rd.bx = o.ax, rd.cx = BLOCK, rd.ds = pc::DATA_SEGMENT, rd.dx = BUFFER_AT;
            for (;;) {
                pc::Regs got = call(rd);
                if (got.carry() || got.ax == 0) break;
                got_bytes += got.ax;
            }
            pc::Regs c;
            c.ax = 0x3E00, c.bx = o.ax;
            call(c);
        }
        if (got_bytes != b.bytes) {
            state.SkipWithError("the files did not read whole");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.bytes));
}

void BM_ReadFullDisketteFolder(benchmark::State& state) { read_every_file(state, bench().folder); }
void BM_ReadFullDisketteImage(benchmark::State& state) { read_every_file(state, bench().image); }

}  // namespace

BENCHMARK(BM_ReadFullDisketteFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFullDisketteImage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.at_least("reading a full 1.44M diskette, image vs folder throughput", "BM_ReadFullDisketteImage",
                      "BM_ReadFullDisketteFolder", 0.8);
    benchmark::Shutdown();
}
