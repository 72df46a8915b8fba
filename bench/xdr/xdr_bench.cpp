// Our XDR codecs side by side with libtirpc's xdrmem on the same data, and the floor of the same
// work (a plain byte-swap loop, a memcpy): 1,000,000 ints, a mixed record, and a 32,768-byte
// xdr_bytes block, each encoded and decoded. After the runs a summary prints ns per value and the
// ratios against the goals.
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/console_options.h"
#include "xdr/xdr_byte_order.h"
#include "xdr_rows.h"

using namespace xdrbench;

namespace {

// The wire sizes below are computed in 32 bits: kInts * 4 is 4,000,000 here, and the product would
// wrap once kInts passed 1,073,741,823.
constexpr uint32_t kInts = 1000000;
constexpr uint32_t kRecords = 10000;
// A multiple of four, so the XDR form of the block needs no padding: one length word plus the
// bytes, 32,772 in all, which is the size of blockWire.
constexpr uint32_t kBlock = 32768;

// Inputs, wire buffers and decode outputs shared by all rows. Each kind of data has a single wire
// buffer, so encode rows, decode rows and floors write and read the same memory. Decoding goes to
// the separate Out vectors and leaves the inputs unchanged.
struct Data {
    std::vector<int32_t> ints = std::vector<int32_t>(kInts);
    std::vector<int32_t> intsOut = std::vector<int32_t>(kInts);
    std::vector<uint8_t> intWire = std::vector<uint8_t>(kInts * 4);
    std::vector<Mixed> records = std::vector<Mixed>(kRecords);
    std::vector<Mixed> recordsOut = std::vector<Mixed>(kRecords);
    std::vector<uint8_t> recordWire = std::vector<uint8_t>(kRecords * kMixedWireSize);
    std::vector<uint8_t> block = std::vector<uint8_t>(kBlock);
    std::vector<uint8_t> blockOut = std::vector<uint8_t>(kBlock);
    std::vector<uint8_t> blockWire = std::vector<uint8_t>(kBlock + 4);

    Data() {
        // The fixed seed gives every run of the program the same values, so figures from two runs
        // compare the same work. Reordering the draws below changes the data.
        std::mt19937 random(7);
        for (int32_t& value : ints) value = static_cast<int32_t>(random());
        for (Mixed& r : records) {
            r.number = static_cast<int32_t>(random());
            r.small = static_cast<int16_t>(random());
            r.flag = random() & 1;
            r.real = static_cast<double>(random()) / 3.0;
            for (int i = 0; i < 16; ++i) r.text[i] = static_cast<char>('a' + random() % 26);
            // Each text is 16 letters and a terminator at index 16, so every record has a string
            // of the same length and the same encoded size.
            r.text[16] = '\0';
            for (uint8_t& byte : r.blob) byte = static_cast<uint8_t>(random());
        }
        for (uint8_t& byte : block) byte = static_cast<uint8_t>(random());
    }
};

Data& data() {
    // Built on the first call, which the initialiser of d makes before main, so filling the
    // buffers is not part of any row's time.
    static Data instance;
    return instance;
}

// Values coded per iteration, by benchmark name, for the summary.
std::map<std::string, double>& valuesPerIteration() {
    // run() fills this under the row's name while the row executes, and SummaryReporter looks the
    // name up when the row is reported.
    static std::map<std::string, double> values;
    return values;
}

// Row is a template parameter rather than a std::function, so the compiler can inline the lambda
// and the floors carry no added indirect call.
template <typename Row>
void run(benchmark::State& state, Row row, uint32_t values, const char* name) {
    for (auto _ : state) {
        if (!row()) state.SkipWithError("codec failed");
        // Makes the compiler treat the buffers as read here; without it the stores of an inlined
        // floor such as copyBlock could be dropped or merged across iterations.
        benchmark::ClobberMemory();
    }
    valuesPerIteration()[name] = values;
    // The product needs 64 bits: 5,000 iterations of 1,000,000 ints are already 5,000,000,000
    // items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * values);
}

// Defines and registers one benchmark. #name is both the registered name and the key in
// valuesPerIteration, and the summary table spells the same names as strings, so a renamed row
// must be renamed there too. The nanosecond unit matters: ReportRuns takes the reported time as
// nanoseconds without converting it.
#define ROW(name, values, call)                         \
    void name(benchmark::State& state) {                \
        run(                                            \
            state, [] { return call; }, values, #name); \
    }                                                   \
    BENCHMARK(name)->Unit(benchmark::kNanosecond)

// A namespace-scope reference, so the lambdas made by ROW can use it without a capture.
Data& d = data();

// The decode rows read what the encode rows write; the rows run in random order, so the wire
// copies are filled before any row runs (once the wire order is set), never left zero: a zero
// length word would let a decode row finish at once.
void prepareWires() {
    oursEncodeInts(d.intWire.data(), kInts * 4, d.ints.data(), kInts);
    oursEncodeMixed(d.recordWire.data(), kRecords * kMixedWireSize, d.records.data(), kRecords);
    oursEncodeBlock(d.blockWire.data(), kBlock + 4, d.block.data(), kBlock);
}

ROW(IntsEncodeOurs, kInts, oursEncodeInts(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntsEncodeTirpc, kInts, tirpcEncodeInts(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntsDecodeOurs, kInts, oursDecodeInts(d.intWire.data(), kInts * 4, d.intsOut.data(), kInts));
ROW(IntsDecodeTirpc, kInts, tirpcDecodeInts(d.intWire.data(), kInts * 4, d.intsOut.data(), kInts));
ROW(IntVectorEncodeOurs, kInts,
    oursEncodeIntVector(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntVectorEncodeTirpc, kInts,
    tirpcEncodeIntVector(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntVectorDecodeOurs, kInts,
    oursDecodeIntVector(d.intWire.data(), kInts * 4, d.intsOut.data(), kInts));
ROW(IntVectorDecodeTirpc, kInts,
    tirpcDecodeIntVector(d.intWire.data(), kInts * 4, d.intsOut.data(), kInts));
// Counted per record, not per field, so the summary shows the time of one whole record.
ROW(MixedEncodeOurs, kRecords,
    oursEncodeMixed(d.recordWire.data(), kRecords* kMixedWireSize, d.records.data(), kRecords));
ROW(MixedEncodeTirpc, kRecords,
    tirpcEncodeMixed(d.recordWire.data(), kRecords* kMixedWireSize, d.records.data(), kRecords));
ROW(MixedDecodeOurs, kRecords,
    oursDecodeMixed(d.recordWire.data(), kRecords* kMixedWireSize, d.recordsOut.data(), kRecords));
ROW(MixedDecodeTirpc, kRecords,
    tirpcDecodeMixed(d.recordWire.data(), kRecords* kMixedWireSize, d.recordsOut.data(), kRecords));
// One value per iteration: the time is that of the whole 32,768-byte block.
ROW(BlockEncodeOurs, 1, oursEncodeBlock(d.blockWire.data(), kBlock + 4, d.block.data(), kBlock));
ROW(BlockEncodeTirpc, 1, tirpcEncodeBlock(d.blockWire.data(), kBlock + 4, d.block.data(), kBlock));
ROW(BlockDecodeOurs, 1, oursDecodeBlock(d.blockWire.data(), kBlock + 4, d.blockOut.data(), kBlock));
ROW(BlockDecodeTirpc, 1,
    tirpcDecodeBlock(d.blockWire.data(), kBlock + 4, d.blockOut.data(), kBlock));

// The floor: the same bytes moved without a codec.
bool swapInts() {
    uint8_t* out = d.intWire.data();
    for (uint32_t i = 0; i < kInts; ++i) {
        uint32_t v = static_cast<uint32_t>(d.ints[i]);
        // Traced with v = 0x01020304: the four terms are 0x01, 0x0200, 0x030000 and 0x04000000,
        // together 0x04030201. A little-endian machine stores that as 01 02 03 04, the XDR order.
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        // The wire is a byte buffer, so memcpy stores the word without alignment or aliasing
        // trouble; compilers turn it into a plain store.
        std::memcpy(out + 4 * i, &v, 4);
    }
    return true;
}

bool copyInts() {
    // Leaves the ints in host order in the shared wire. A later decode row still has valid input,
    // since every 32-bit pattern is an int.
    std::memcpy(d.intWire.data(), d.ints.data(), kInts * 4);
    return true;
}

bool copyBlock() {
    // Starts after the length word, so the length written by prepareWires stays in place for the
    // decode rows.
    std::memcpy(d.blockWire.data() + 4, d.block.data(), kBlock);
    return true;
}

ROW(IntsFloorByteSwap, kInts, swapInts());
ROW(IntsFloorCall, kInts, floorCallInts(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntsFloorCheckedCall, kInts,
    floorCheckedCallInts(d.intWire.data(), kInts * 4, d.ints.data(), kInts));
ROW(IntsFloorMemcpy, kInts, copyInts());
ROW(BlockFloorMemcpy, 1, copyBlock());

// Collects ns per value of every run while printing as usual; with repetitions, the fastest
// repetition counts (the least disturbed by other work on the machine).
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            // A name that run() never recorded yields 0 here and is skipped by the next test.
            double values = valuesPerIteration()[name];
            // Only single repetitions count; the mean, median and other aggregate rows are left
            // out, as are failed rows.
            if (values > 0 && r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // For example, 500,000 ns for 1,000,000 ints is 0.5 ns per value; a later
                // repetition of 480,000 ns replaces it with 0.48.
                double ns = r.GetAdjustedRealTime() / values;
                auto known = nsPerValue.find(name);
                if (known == nsPerValue.end() || ns < known->second) nsPerValue[name] = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nsPerValue;
};

void printSummary(const std::map<std::string, double>& ns) {
    // A row that did not run, for instance because a filter excluded it, reads as 0.
    auto at = [&](const char* name) {
        auto found = ns.find(name);
        return found == ns.end() ? 0.0 : found->second;
    };
    std::printf("\n%-15s %10s %10s %10s %12s  %s\n", "row", "ours", "libtirpc", "floor",
                "tirpc/ours", "goal");
    struct Line {
        const char* label;
        const char* ours;
        const char* tirpc;
        const char* floor;
        const char* goal;
    };
    // The goals are text to print beside the result; nothing compares them with the measured
    // ratios, and they do not affect the exit status. An empty floor name means the row has no
    // floor.
    const Line lines[] = {
        {"ints encode", "IntsEncodeOurs", "IntsEncodeTirpc", "IntsFloorByteSwap", ">= 2"},
        {"ints decode", "IntsDecodeOurs", "IntsDecodeTirpc", "IntsFloorByteSwap", ">= 2"},
        {"vector encode", "IntVectorEncodeOurs", "IntVectorEncodeTirpc", "IntsFloorByteSwap",
         ">= 2"},
        {"vector decode", "IntVectorDecodeOurs", "IntVectorDecodeTirpc", "IntsFloorByteSwap",
         ">= 2"},
        {"mixed encode", "MixedEncodeOurs", "MixedEncodeTirpc", "", ">= 1.5"},
        {"mixed decode", "MixedDecodeOurs", "MixedDecodeTirpc", "", ">= 1.5"},
        {"block encode", "BlockEncodeOurs", "BlockEncodeTirpc", "BlockFloorMemcpy", ""},
        {"block decode", "BlockDecodeOurs", "BlockDecodeTirpc", "BlockFloorMemcpy", ""},
    };
    for (const Line& l : lines) {
        double ours = at(l.ours), tirpc = at(l.tirpc), floor = *l.floor ? at(l.floor) : 0.0;
        // The ratio is libtirpc's time over ours, so higher is better: 1.5 ns against 0.5 ns
        // prints 3.00. The floor ratios further down have our time on top, so there lower is
        // better.
        std::printf("%-15s %10.3f %10.3f %10.3f %12.2f  %s\n", l.label, ours, tirpc, floor,
                    ours > 0 ? tirpc / ours : 0.0, l.goal);
    }
    std::printf(
        "(ns per value: per int, per mixed record, per 32,768-byte block; ints: one\n"
        " xdr_int call per value; vector: one xdr_vector of xdr_int elements)\n");
    std::printf(
        "ints, one call per value: floor of a checked call %.3f ns; libtirpc / floor %.2f,"
        " ours / floor %.2f (goal <= 1.15)\n",
        at("IntsFloorCheckedCall"), at("IntsEncodeTirpc") / at("IntsFloorCheckedCall"),
        at("IntsEncodeOurs") / at("IntsFloorCheckedCall"));
    std::printf(
        "ints, lower bound of a bare call (no bounds check, no count) %.3f ns; ours / bare %.2f\n",
        at("IntsFloorCall"), at("IntsEncodeOurs") / at("IntsFloorCall"));
    std::printf("vector: ours / byte-swap floor %.2f, ours / memcpy %.2f\n",
                at("IntVectorEncodeOurs") / at("IntsFloorByteSwap"),
                at("IntVectorEncodeOurs") / at("IntsFloorMemcpy"));
    std::printf("block: ours / memcpy  encode %.2f  decode %.2f  (goal <= 1.2)\n",
                at("BlockEncodeOurs") / at("BlockFloorMemcpy"),
                at("BlockDecodeOurs") / at("BlockFloorMemcpy"));
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first because the tirpc rows depend on the library; without it the program ends before
    // any row runs.
    if (!tirpcLoad()) {
        std::fprintf(stderr, "libtirpc could not be loaded\n");
        return 1;
    }
    ZK_CORE::DTC::xdr_use_network_order();  // the wire order of normal operation
    prepareWires();
    // By default every row runs 10 times, interleaved with the others, and the summary takes
    // the fastest run of each: the ratios then hold on a machine busy with other work.
    std::vector<char*> args(argv, argv + argc);
    // Writable arrays rather than literals, because argv holds char pointers; they live in main
    // and so outlast the parsing.
    char repetitions[] = "--benchmark_repetitions=10";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name and before the user's own arguments: the last occurrence
    // of a flag wins, so --benchmark_repetitions=3 on the command line still overrides the 10.
    args.insert(args.begin() + 1, {repetitions, interleaving});
    argc = static_cast<int>(args.size());
    argv = args.data();
    const auto options = k2bench::consoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter.nsPerValue);
    return 0;
}
