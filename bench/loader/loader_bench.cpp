// The loader's throughput: a generated module of one 4 MB code section with a relocation entry
// every 16 bytes, loaded into the in-memory target, in MB/s of section data, side by side with two
// floors: read+copy (read the same file, copy its section bytes into the same memory model) and
// the relocating floor, the best simple code for the loader's whole work on this module: read the
// file, patch every one of the same relocations with the same checks (a known type, a known
// symbol, a field inside the section; the symbols resolved beforehand), write the same target
// memory in the same pieces and write the same relocated debug copy (a new file each time, as the
// loader makes it). The module and the floor's copy live in a temporary folder of the run's own (a
// real folder under the system's temporary directory), so two runs at once do not meet; the
// loader's copy goes to its per-process work directory, as in use. The last lines print how many
// times slower than each floor the loader is.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "loader/coff_format.h"
#include "loader/coff_reader.h"
#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "loader/relocated_copy.h"
#include "support/coff_builder.h"
#include "support/ratio_report.h"
#include "support/temp_dir.h"

namespace k2 = ZK_CORE::DTC;

namespace {

constexpr uint32_t kSectionSize = 4 << 20;
constexpr uint32_t kRelocationSpacing = 16;

// The run's own folder, removed with everything in it at the end of the process.
const k2test::TempDir& runFolder() {
    static const k2test::TempDir folder;
    return folder;
}

const std::string& modulePath() {
    static const std::string path = [] {
        const std::string p = runFolder().file("k2_loader_bench_module.out");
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

// The relocated copy as the loader writes it for this module: a new file holding the string table,
// the symbol entries (a defined symbol's value replaced by its final value) and the headers with
// the section's final addresses, each at its own offset. False when a write or the close failed.
bool writeRelocatedCopy(const std::string& path, k2::coff::coff_reader& reader,
                        uint32_t loadAddress) {
    namespace coff = k2::coff;
    const coff::byte_order order = reader.fileOrder();
    std::remove(path.c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    auto writeAt = [file](uint64_t offset, const uint8_t* bytes, size_t n) {
        return std::fseek(file, long(offset), SEEK_SET) == 0 &&
               (n == 0 || std::fwrite(bytes, 1, n, file) == n);
    };
    const std::vector<uint8_t>& strings = reader.stringTable();
    bool ok = writeAt(reader.stringTableOffset(), strings.data(), 4) &&
              writeAt(reader.stringTableOffset() + 4, strings.data() + 4, strings.size() - 4);
    for (uint32_t i = 0; ok && i < reader.header().symbolCount; ++i) {
        coff::symbol_entry symbol;
        const uint8_t *raw = nullptr, *aux = nullptr;
        ok = reader.readSymbol(i, symbol, &raw, &aux);
        uint8_t entry[coff::kSymbolSize];
        if (ok) std::memcpy(entry, raw, sizeof entry);
        if (ok && symbol.section != 0)
            coff::storeField(entry, coff::symbol_fields::value, symbol.value + loadAddress, order);
        ok = ok &&
             writeAt(reader.header().symbolOffset + coff::kSymbolSize * i, entry, sizeof entry);
    }
    const size_t headersEnd =
        size_t(reader.sectionTableOffset()) +
        reader.sections().size() * coff::sectionHeaderSize(reader.fileFormat());
    const uint8_t* original = nullptr;
    ok = ok && reader.bytesAt(0, headersEnd, original);
    std::vector<uint8_t> headers(original, original + (ok ? headersEnd : 0));
    const coff::section_header_layout& layout = coff::sectionHeaderLayout(reader.fileFormat());
    uint8_t* section = headers.data() + reader.sectionTableOffset();
    if (ok) {
        coff::storeField(section, layout.paddr, loadAddress, order);
        coff::storeField(section, layout.vaddr, loadAddress, order);
    }
    ok = ok && writeAt(0, headers.data(), headers.size());
    const bool flushed = std::fflush(file) == 0;
    return std::fclose(file) == 0 && flushed && ok;
}

// The floor's copy is the loader's, byte for byte: otherwise the two would not do the same work.
bool floorCopyIsTheLoaders() {
    k2::setLoaderConsoleOutput(false);
    k2::memory_target target;
    k2::map_symbol_table symbols = firmwareSymbols();
    if (k2::loadModule(modulePath().c_str(), &target, symbols) != 0) return false;
    const std::string floorCopy = runFolder().file("floor.sym");
    k2::coff::coff_reader reader;
    if (!reader.open(modulePath()) || !reader.readHeaders() || !reader.readStringTable() ||
        !reader.readSectionTable() || !writeRelocatedCopy(floorCopy, reader, 0x10000000))
        return false;
    const std::string copy = k2test::readFile(k2::debugOutputNames().names().back());
    return !copy.empty() && copy == k2test::readFile(floorCopy);
}

void BM_RelocatingFloor(benchmark::State& state) {
    const std::string& path = modulePath();
    const std::string copyPath = runFolder().file("floor.sym");
    constexpr uint32_t kLoadAddress = 0x10000000;
    constexpr uint16_t kType = 17;  // a 32-bit word plus the symbol's delta
    std::vector<uint8_t> image;
    for (auto _ : state) {
        k2::coff::coff_reader reader;
        k2::memory_target target;
        if (!reader.open(path) || !reader.readHeaders() || !reader.readStringTable() ||
            !reader.readSectionTable() || !writeRelocatedCopy(copyPath, reader, kLoadAddress)) {
            state.SkipWithError("read or copy failed");
            break;
        }
        const auto& section = reader.sections()[0].header;
        const uint8_t *bytes = nullptr, *entries = nullptr;
        const size_t entrySize = k2::coff::kRelocationSize;
        if (!reader.bytesAt(section.dataOffset, section.size, bytes) ||
            !reader.bytesAt(section.relocationOffset, section.relocationCount * entrySize,
                            entries)) {
            state.SkipWithError("read failed");
            break;
        }
        image.assign(bytes, bytes + section.size);
        // Symbol 0 is _printf; -1 is the section itself.
        const uint32_t printf_ = 0x1234, self = kLoadAddress - section.vaddr;
        bool checked = true;
        for (uint32_t i = 0; i < section.relocationCount; ++i) {
            const uint8_t* entry = entries + i * entrySize;
            const uint32_t at =
                k2::coff::load32(entry, k2::coff::byte_order::little) - section.vaddr;
            const int32_t symbol =
                int32_t(k2::coff::load32(entry + 4, k2::coff::byte_order::little));
            const uint16_t type = k2::coff::load16(entry + 10, k2::coff::byte_order::little);
            if (type != kType || symbol < -1 || symbol > 0 || at > section.size - 4) {
                checked = false;
                break;
            }
            uint32_t field = k2::coff::load32(image.data() + at, k2::coff::byte_order::little);
            field += symbol < 0 ? self : printf_;
            k2::coff::store32(image.data() + at, field, k2::coff::byte_order::little);
        }
        if (!checked) {
            state.SkipWithError("relocation refused");
            break;
        }
        for (uint32_t at = 0; at < section.size; at += 512)
            target.write(image.data() + at, kLoadAddress + at, 512);
        benchmark::DoNotOptimize(target.writes());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSectionSize);
}

BENCHMARK(BM_LoadModule)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RelocatingFloor)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    if (!floorCopyIsTheLoaders()) {
        std::fprintf(stderr, "the relocating floor's copy differs from the loader's\n");
        return 1;
    }
    // By default the two run in turns, five times each, so that a busy machine slows both alike.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (argc == 1) args.insert(args.end(), {repetitions, interleave, aggregates});
    const std::string load = "BM_LoadModule/min_time:0.500", floor = "BM_Floor/min_time:0.500",
                      relocating = "BM_RelocatingFloor/min_time:0.500";
    const int status = k2bench::runWithRatesAndRatios(
        static_cast<int>(args.size()), args.data(),
        {{load, kSectionSize}, {floor, kSectionSize}, {relocating, kSectionSize}},
        {{load, floor}, {load, relocating}});
    return status;  // the run's folder goes with the process
}
