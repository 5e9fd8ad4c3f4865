// Zero-latency WRITE(10)/READ(10) throughput of a vdrive disc, in 64 KiB commands
// (a 24x DVD moves 24 x 1,385,000 B/s = 33.2 MB/s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "vdrive/drive.h"

namespace {

// Times a drive that runs in this process, so the figure covers command handling and disc file
// access with no simulated media speed. The constructor of the fixture fills the whole span once,
// then the timed loop sends one command per iteration and wraps round within that span. Both
// benchmarks share this path and differ only in opcode and direction. A failed command throws and
// ends the run.
constexpr uint16_t kBlocks = 32;
constexpr uint32_t kSpan = 64 * 1024;  // blocks cycled through (128 MiB)

// The block count goes into the low length byte with the high byte fixed at 0, so kBlocks must
// stay at or below 255.
std::vector<uint8_t> cdb10(uint8_t op, uint32_t lba) {
    return {
        op,      0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8), uint8_t(lba), 0, 0,
        kBlocks, 0};
}

struct Bench {
    std::string path;
    std::unique_ptr<vdrive::Drive> drive;
    std::vector<uint8_t> buf = std::vector<uint8_t>(kBlocks * 2048, 0x5A);

    Bench() {
        path = (std::filesystem::temp_directory_path() / "vdrive_bench.vd").string();
        vdrive::create_disc(path, vdrive::MediaKind::DvdRam);
        vdrive::DriveSettings s;
        // With the default, the first command would answer unit attention and run() would throw.
        s.power_on_attention = false;
        s.log_capacity = 0;
        drive = std::make_unique<vdrive::Drive>(path, s);
        // Recording the span beforehand gives the read benchmark written blocks to fetch.
        for (uint32_t lba = 0; lba < kSpan; lba += kBlocks) run(0x2A, lba, vdrive::Direction::Out);
    }
    ~Bench() {
        // Members outlive the destructor body, so the drive is released explicitly before its file
        // is deleted.
        drive.reset();
        std::filesystem::remove(path);
    }
    void run(uint8_t op, uint32_t lba, vdrive::Direction dir) {
        auto c = cdb10(op, lba);
        auto r = drive->execute(c.data(), c.size(), dir, buf.data(), uint32_t(buf.size()));
        if (!r.good()) throw std::runtime_error("command failed");
    }
};

void throughput(benchmark::State& state, uint8_t op, vdrive::Direction dir) {
    Bench b;
    uint32_t lba = 0;
    for (auto _ : state) {
        b.run(op, lba, dir);
        // kSpan is a multiple of kBlocks, so after 2048 commands the address returns exactly to 0.
        lba = (lba + kBlocks) % kSpan;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * 2048);
    // The rate counter divides by elapsed time: 1.0 means about 507 commands a second.
    state.counters["x24xDVD"] =
        benchmark::Counter(double(state.iterations()) * kBlocks * 2048 / (24.0 * 1385000.0),
                           benchmark::Counter::kIsRate);
}

void BM_Write10(benchmark::State& s) {
    throughput(s, 0x2A, vdrive::Direction::Out);
}
void BM_Read10(benchmark::State& s) {
    throughput(s, 0x28, vdrive::Direction::In);
}

BENCHMARK(BM_Write10)->MinTime(2.0);
BENCHMARK(BM_Read10)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
