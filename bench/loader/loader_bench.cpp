// The loader's throughput: a generated module of one 4 MB code section with a relocation entry
// every 16 bytes, loaded into the in-memory target, in MB/s of section data, side by side with the
// floor (read the same file, copy its section bytes into the same memory model). The last line
// prints how many times slower than the floor the loader is (goal: within 3).
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "loader/coff_reader.h"
#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "support/coff_builder.h"
#include "support/ratio_report.h"

namespace k2 = ZK_CORE::DTC;

namespace {

constexpr uint32_t kSectionSize = 4 << 20;
constexpr uint32_t kRelocationSpacing = 16;

const std::string& modulePath() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "k2_loader_bench_module.out").string();
        k2test::coff_builder b(2);
        std::vector<uint8_t> data(kSectionSize);
        for (uint32_t i = 0; i < kSectionSize; ++i) data[i] = uint8_t(i * 13);
        int text = b.section(".text", k2test::kText, data, 0);
        int printf_ = b.symbol("_printf", 0, 0, k2test::kClassExternal);
        b.symbol("_entry", 0, 1, k2test::kClassExternal);
        for (uint32_t at = 0; at < kSectionSize; at += kRelocationSpacing)
            b.relocation(text, at, (at / kRelocationSpacing) % 2 ? printf_ : -1, 17);
        b.write(p);
        return p;
    }();
    return path;
}

k2::map_symbol_table firmwareSymbols() {
    k2::map_symbol_table symbols;
    symbols.insert("__DLModules", 0x8000);
    symbols.insert("_printf", 0x1234);
    return symbols;
}

void BM_LoadModule(benchmark::State& state) {
    const std::string& path = modulePath();
    k2::setLoaderConsoleOutput(false);
    for (auto _ : state) {
        k2::memory_target target;
        k2::map_symbol_table symbols = firmwareSymbols();
        if (k2::loadModule(path.c_str(), &target, symbols) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(target.writes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSectionSize);
}

void BM_Floor(benchmark::State& state) {
    const std::string& path = modulePath();
    for (auto _ : state) {
        k2::coff::coff_reader reader;
        k2::memory_target target;
        if (!reader.open(path) || !reader.readHeaders() || !reader.readSectionTable()) {
            state.SkipWithError("read failed");
            break;
        }
        const auto& section = reader.sections()[0].header;
        const uint8_t* bytes = nullptr;
        reader.bytesAt(section.dataOffset, section.size, bytes);
        for (uint32_t at = 0; at < section.size; at += 512)
            target.write(bytes + at, 0x10000000 + at, 512);
        benchmark::DoNotOptimize(target.writes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSectionSize);
}

BENCHMARK(BM_LoadModule)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    // By default the two run in turns, five times each, so that a busy machine slows both alike.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (argc == 1) args.insert(args.end(), {repetitions, interleave, aggregates});
    const std::string load = "BM_LoadModule/min_time:0.500", floor = "BM_Floor/min_time:0.500";
    const int status = k2bench::runWithRatesAndRatios(static_cast<int>(args.size()), args.data(),
                                                      {{load, kSectionSize}, {floor, kSectionSize}},
                                                      {{load, floor}});
    std::error_code ignored;
    std::filesystem::remove(modulePath(), ignored);
    return status;
}
