// File transfer of the configuration client, beside its floor, in one run:
//
//   conf4M/download        CONF::Manager::download of a 4 MB host file to the DTC's staging
//                          directory, against kestrel2-dtcsim as a process of its own (without
//                          its journal), in chunks of 32,768 bytes, one call each;
//   conf4M/upload          CONF::Manager::upload of the same 4 MB staged file back to the host
//                          (its one reading of the DTC's variables included);
//   conf4M/raw_tcp_oneway  the floor: the same 4 MB over loopback TCP in writes of 32,768 bytes
//                          to a sink thread, which answers 28 bytes when all has arrived;
//   conf4M/raw_tcp_chunk_roundtrips
//                          the floor of the service's shape: the same writes, each waiting for
//                          the sink's 28-byte answer (a stored chunk's reply on the wire), as
//                          every chunk waits for its reply; no files, no codec;
//   conf4M/download_file_floor, conf4M/upload_file_floor
//                          the honest floors (file_floor.h): the same bytes on the wire as
//                          procedures 2 and 8 carry (an upload request carries the 32 KB buffer),
//                          in the same round trips, with the files read and written at both ends.
//
// Every row counts 4 MB per iteration (MB/s in the table and after it) and the ratios of the
// transfers to the floors are printed at the end. The files are real, in a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "conf/conf_manager.h"
#include "driver/install_driver_layers.h"
#include "file_floor.h"
#include "raw_sink.h"
#include "support/ratio_report.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using ZK_CORE::DTC::CONF::Manager;
namespace platform = ZK_CORE::platform;

namespace {

constexpr std::size_t kFileBytes = 4u << 20;
constexpr std::size_t kChunkBytes = 32768;
constexpr const char* kRemoteName = "bench.bin";
// What the DTC answers to a stored chunk: adapter frame header, RPC header and the status.
constexpr std::size_t kReplyBytes = 16 + 8 + 4;

// Bytes that are not all alike, so a lost or shifted chunk shows in the check.
std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 0x12345678u;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Made in main and torn down there in this order: the manager, the simulator, the folder.
struct Fixtures {
    k2test::TempDir folder;  // host files, the simulator's staging folder and the ECOM log
    std::string bytes = patternBytes(kFileBytes);
    std::unique_ptr<k2test::SimProcess> sim;
    std::unique_ptr<Manager> manager;

    std::string source() const { return folder.file("source.bin"); }
    std::string copy() const { return folder.file("copy.bin"); }
    std::string staging() const { return folder.file("staging"); }
    std::string staged() const { return staging() + "/" + kRemoteName; }
    std::string floorStored() const { return folder.file("floor_stored.bin"); }
    std::string floorStaged() const { return folder.file("floor_staged.bin"); }
    std::string floorCopy() const { return folder.file("floor_copy.bin"); }

    ~Fixtures() {
        manager.reset();
        sim.reset();
    }
};
Fixtures* fixtures = nullptr;

// The manager on the simulator (emulator 0), started on first use. Without a journal: it writes
// and flushes a line per chunk, a cost of the test aid rather than of the DTC.
Manager& simulatorManager() {
    if (!fixtures->manager) {
        fixtures->sim = std::make_unique<k2test::SimProcess>(
            std::vector<std::string>{"--staging", fixtures->staging()}, "127.0.0.1:0", false);
        fixtures->sim->exportAddress(0);
        fixtures->manager = std::make_unique<Manager>("kestrel:0");
    }
    return *fixtures->manager;
}

// Runs `transfer` on the manager per iteration, each into a new file `result` (the old one is
// removed outside the timing: truncating a file that was just written makes some file systems
// write it out on close, a cost of this machine rather than of the transfer); then checks that
// `result` holds the bytes.
template <typename Transfer>
void transferRow(benchmark::State& state, const std::string& result, Transfer transfer) {
    try {
        Manager& manager = simulatorManager();
        for (auto _ : state) {
            state.PauseTiming();
            std::error_code ignored;
            std::filesystem::remove(result, ignored);
            state.ResumeTiming();
            transfer(manager);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    if (k2test::readFile(result) != fixtures->bytes) state.SkipWithError("the copy differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void Download(benchmark::State& state) {
    transferRow(state, fixtures->staged(), [](Manager& manager) {
        manager.download(fixtures->source().c_str(), kRemoteName);
    });
}

void Upload(benchmark::State& state) {
    // The staged file outlives the download row, which removes it between its iterations.
    if (!k2test::writeFile(fixtures->staged(), fixtures->bytes)) {
        state.SkipWithError("cannot write the staged file");
        return;
    }
    transferRow(state, fixtures->copy(),
                [](Manager& manager) { manager.upload(fixtures->copy().c_str(), kRemoteName); });
}

// Sends the 4 MB to a raw sink per iteration: acknowledged once at the end, or after each chunk.
void rawTransferRow(benchmark::State& state, bool ackEachChunk) {
    k2bench::LoopbackPeer sink(
        k2bench::ackingSink(ackEachChunk ? kChunkBytes : kFileBytes, kReplyBytes));
    std::string error;
    platform::SocketHandle socket = platform::connectSocket(sink.address(), error);
    if (socket == platform::kNoSocket) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(fixtures->bytes.data());
    for (auto _ : state) {
        if (!k2bench::sendTransfer(socket, bytes, kFileBytes, kChunkBytes, kReplyBytes,
                                   ackEachChunk)) {
            state.SkipWithError("the raw sink failed");
            break;
        }
    }
    platform::closeSocket(socket);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The honest floor of a transfer: `floor` per iteration into a new file `result`, then checked.
template <typename Floor>
void fileFloorRow(benchmark::State& state, const std::string& result, Floor floor) {
    k2bench::LoopbackPeer peer(
        k2bench::fileFloorPeer(fixtures->floorStored(), fixtures->floorStaged()));
    std::string error;
    platform::SocketHandle socket = platform::connectSocket(peer.address(), error);
    if (socket == platform::kNoSocket) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove(result, ignored);
        state.ResumeTiming();
        if (!floor(socket)) {
            state.SkipWithError("the file floor failed");
            break;
        }
    }
    platform::closeSocket(socket);
    if (k2test::readFile(result) != fixtures->bytes) state.SkipWithError("the copy differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void DownloadFileFloor(benchmark::State& state) {
    fileFloorRow(state, fixtures->floorStored(), [](platform::SocketHandle socket) {
        return k2bench::downloadFloor(socket, fixtures->source(), kChunkBytes);
    });
}

void UploadFileFloor(benchmark::State& state) {
    fileFloorRow(state, fixtures->floorCopy(), [](platform::SocketHandle socket) {
        return k2bench::uploadFloor(socket, fixtures->floorCopy(), kChunkBytes);
    });
}

void RawOneWay(benchmark::State& state) { rawTransferRow(state, false); }
void RawChunkRoundTrips(benchmark::State& state) { rawTransferRow(state, true); }

// The host file to download and the simulator's staging folder.
void prepareFiles() {
    std::error_code code;
    std::filesystem::create_directories(fixtures->staging(), code);
    for (const std::string& file : {fixtures->source(), fixtures->floorStaged()})
        if (!k2test::writeFile(file, fixtures->bytes))
            throw std::runtime_error("cannot write " + file);
}

}  // namespace

int main(int argc, char** argv) {
    ZK_CORE::DTC::installDriverLayers();
    // The build's output folder holds the simulator and the adapter. The adapter's wait bound
    // stays unset, as in use.
    setenv("KESTREL2_OUT_DIR", KESTREL2_OUTPUT_DIR, 0);
    fixtures = new Fixtures();
    setenv("TMPDIR", fixtures->folder.path().c_str(), 1);
    prepareFiles();

    // Rates over real time: the transfers wait on the simulator most of the time.
    const std::pair<const char*, void (*)(benchmark::State&)> rows[] = {
        {"conf4M/download", Download},
        {"conf4M/upload", Upload},
        {"conf4M/raw_tcp_oneway", RawOneWay},
        {"conf4M/raw_tcp_chunk_roundtrips", RawChunkRoundTrips},
        {"conf4M/download_file_floor", DownloadFileFloor},
        {"conf4M/upload_file_floor", UploadFileFloor}};
    for (const auto& [name, row] : rows)
        benchmark::RegisterBenchmark(name, row)->Unit(benchmark::kMillisecond)->UseRealTime();

    const double bytes = static_cast<double>(kFileBytes);
    // Rows over real time carry that in their names.
    const std::string download = "conf4M/download/real_time", upload = "conf4M/upload/real_time",
                      raw = "conf4M/raw_tcp_oneway/real_time",
                      roundTrips = "conf4M/raw_tcp_chunk_roundtrips/real_time",
                      downloadFloor = "conf4M/download_file_floor/real_time",
                      uploadFloor = "conf4M/upload_file_floor/real_time";
    const int result = k2bench::runWithRatesAndRatios(argc, argv,
                                                      {{download, bytes},
                                                       {upload, bytes},
                                                       {raw, bytes},
                                                       {roundTrips, bytes},
                                                       {downloadFloor, bytes},
                                                       {uploadFloor, bytes}},
                                                      {{download, downloadFloor},
                                                       {upload, uploadFloor},
                                                       {download, raw},
                                                       {upload, raw},
                                                       {roundTrips, raw},
                                                       {download, roundTrips},
                                                       {upload, roundTrips}});
    delete fixtures;
    return result;
}
