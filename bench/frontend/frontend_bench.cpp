// The bring-up of emulators through EMU_connect, against kestrel2-dtcsim processes waiting for
// their firmware (without journals), beside floors measured in the same run:
//
//   bringup/first_open         EMU_connect(0) on a fresh DTC: firmware copied to the DTC, opened,
//                              downloaded through the firmware loader, board read, probesvc looked
//                              up, its module downloaded and started, FPGA staged and programmed;
//                              the time of each step is a counter of the row (ms);
//   bringup/first_open_floor   the same connections, round trips and bytes over raw loopback
//                              sockets to a peer that plays the DTC's side of a recorded first
//                              open (recorded once, through a forwarding proxy, before the rows);
//   bringup/first_open_physical_floor
//                              the same bytes each way over one raw loopback connection, in as
//                              many sequential calls as the recorded open had answers, plus its
//                              connection set-ups (physical_floor.h);
//   bringup/first_open_link_1ms
//                              a first open against a DTC whose every frame reaches the host
//                              1 ms late (the simulator's --link-delay 1);
//   bringup/shared_open        a second EMU_connect(0) while the first reference is held: board
//                              read, probesvc looked up and its module attached;
//   bringup/shared_open_floor  its recorded traffic over raw sockets;
//   bringup/shared_open_ready_floor
//                              its recorded turns on one raw connection opened beforehand, the
//                              honest floor (ready_connection_floor.h);
//   bringup/emulators/N        EMU_connect(0) to EMU_connect(N-1) on N fresh DTCs, N = 1, 4, 16;
//                              the time per iteration is per emulator, so the cost of an extra
//                              emulator shows as the ratio to N = 1.
//
// Each DTC is restarted as a fresh process between iterations, outside the timing. The driver's
// module directory is a temporary folder holding the sample files made larger by
// kestrel2-mksamples: a 1 MB firmware image and a 256 KB scan-interface module.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <kestrel2/emu.h>

#include "driver/install_driver_layers.h"
#include "frontend/bringup_observer.h"
#include "frontend/module_directory.h"
#include "physical_floor.h"
#include "ready_connection_floor.h"
#include "support/child_process.h"
#include "support/ratio_report.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "traffic_script.h"

namespace k2 = ZK_CORE::DTC;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kFirmwareBytes = 1u << 20;
constexpr uint32_t kModuleBytes = 256u << 10;
constexpr int kMostEmulators = 16;

// Sums the time of each bring-up step.
class StepClock : public k2::BringupObserver {
  public:
    void stepStarted(k2::BringupStep step, const char*) override { started_[step] = Clock::now(); }
    void stepEnded(k2::BringupStep step, bool, const char*) override {
        total_[step] +=
            std::chrono::duration<double, std::milli>(Clock::now() - started_[step]).count();
    }
    const std::map<k2::BringupStep, double>& totals() const { return total_; }

  private:
    std::map<k2::BringupStep, Clock::time_point> started_;
    std::map<k2::BringupStep, double> total_;
};

struct Fixtures {
    k2test::TempDir folder;  // the module directory, the DTCs' staging folders, the ECOM log
    std::vector<std::unique_ptr<k2test::SimProcess>> sims;
    k2bench::TrafficScript firstOpen, sharedOpen;

    std::string modules() const { return folder.file("driver"); }
    std::string staging(int n) const { return folder.file("staging" + std::to_string(n)); }

    // A fresh DTC for emulator `n`, waiting for its firmware; `linkDelayMs` holds every frame it
    // sends.
    void freshDtc(int n, int linkDelayMs = 0) {
        if (sims.size() <= size_t(n)) sims.resize(n + 1);
        sims[n].reset();
        std::filesystem::remove_all(staging(n));
        sims[n] = std::make_unique<k2test::SimProcess>(
            std::vector<std::string>{"--state", "2", "--staging", staging(n), "--link-delay",
                                     std::to_string(linkDelayMs)},
            "127.0.0.1:0", false);
        sims[n]->exportAddress(n);
    }
};
Fixtures* fixtures = nullptr;

HandleECom connect(int n) {
    const HandleECom record = EMU_connect(n);
    if (record.service_id != 0) throw std::runtime_error("EMU_connect failed");
    return record;
}

void FirstOpen(benchmark::State& state, int linkDelayMs) {
    StepClock steps;
    k2::setBringupObserver(&steps);
    try {
        for (auto _ : state) {
            state.PauseTiming();
            fixtures->freshDtc(0, linkDelayMs);
            state.ResumeTiming();
            HandleECom record = connect(0);
            state.PauseTiming();
            EMU_disconnect(&record);
            state.ResumeTiming();
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    k2::setBringupObserver(nullptr);
    for (const auto& [step, ms] : steps.totals()) {
        state.counters[k2::bringupStepName(step)] =
            benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
    }
}

void SharedOpen(benchmark::State& state) {
    try {
        fixtures->freshDtc(0);
        HandleECom first = connect(0);
        for (auto _ : state) {
            HandleECom record = connect(0);
            state.PauseTiming();
            EMU_disconnect(&record);
            state.ResumeTiming();
        }
        EMU_disconnect(&first);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void floorRow(benchmark::State& state, const k2bench::TrafficScript& script) {
    k2bench::ScriptedDtc peer(script);
    k2bench::ScriptedHost host(script, peer.address());
    if (!host.connect()) {
        state.SkipWithError("the raw replay cannot connect");
        return;
    }
    for (auto _ : state) {
        if (!host.play()) {
            state.SkipWithError("the raw replay failed");
            break;
        }
    }
    host.close();
    state.counters["connections"] = double(script.connections.size());
    state.counters["turns"] = double(script.turns());
    state.counters["host_bytes"] = double(script.bytes(true));
    state.counters["dtc_bytes"] = double(script.bytes(false));
}

void FirstOpenFloor(benchmark::State& state) { floorRow(state, fixtures->firstOpen); }

void FirstOpenPhysicalFloor(benchmark::State& state) {
    const k2bench::TrafficScript& script = fixtures->firstOpen;
    // Every turn of the DTC answers a host that waited for it: that many calls at the least.
    std::size_t answers = 0;
    for (const auto& connection : script.connections)
        for (const auto& turn : connection.turns) answers += turn.fromHost ? 0 : 1;
    k2bench::PhysicalFloor floor(script.bytes(true), script.bytes(false), answers,
                                 script.connections.size());
    for (auto _ : state) {
        if (!floor.play()) {
            state.SkipWithError("the physical floor's socket failed");
            break;
        }
    }
    state.counters["calls"] = double(floor.calls());
    state.counters["connections"] = double(script.connections.size());
    state.counters["host_bytes"] = double(script.bytes(true));
    state.counters["dtc_bytes"] = double(script.bytes(false));
}
void SharedOpenFloor(benchmark::State& state) { floorRow(state, fixtures->sharedOpen); }

void SharedOpenReadyFloor(benchmark::State& state) {
    try {
        k2bench::ReadyConnectionFloor floor(fixtures->sharedOpen);
        for (auto _ : state) {
            if (!floor.play()) {
                state.SkipWithError("the ready-connection floor's socket failed");
                break;
            }
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    state.counters["turns"] = double(fixtures->sharedOpen.turns());
}

void Emulators(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    try {
        for (auto _ : state) {
            for (int n = 0; n < count; ++n) fixtures->freshDtc(n);
            std::vector<HandleECom> records;
            const Clock::time_point begin = Clock::now();
            for (int n = 0; n < count; ++n) records.push_back(connect(n));
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            state.SetIterationTime(seconds / count);
            for (HandleECom& record : records) EMU_disconnect(&record);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// Reaches emulator 0 through a recording proxy while `before` and then `action` run; answers
// what `action` said (connections that `before` opened and left open count as existing).
template <typename Before, typename Action>
k2bench::TrafficScript recorded(Before before, Action action) {
    k2bench::RecordingProxy proxy(fixtures->sims.at(0)->address());
    setenv("KESTREL_DTC_ADDRESS_0", proxy.address().c_str(), 1);
    before();
    // The proxy forwards on its own thread: give it a moment to see the last bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    proxy.mark();
    action();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fixtures->sims[0]->exportAddress(0);
    return proxy.script();
}

void recordScripts() {
    auto openAndClose = [] {
        HandleECom record = connect(0);
        EMU_disconnect(&record);
    };
    fixtures->freshDtc(0);
    fixtures->firstOpen = recorded([] {}, openAndClose);
    fixtures->freshDtc(0);
    HandleECom first{};
    fixtures->sharedOpen = recorded([&] { first = connect(0); }, openAndClose);
    EMU_disconnect(&first);
}

// The sample files, grown to the benchmark's sizes, in the module directory.
void prepareModules() {
    std::filesystem::create_directories(fixtures->modules());
    k2::takeModuleFileName((fixtures->modules() + "/kestrel2_ecom.so").c_str());
    const k2test::ChildResult made = k2test::runChild(
        {k2test::outputPath("kestrel2-mksamples"), "--out", fixtures->modules(), "--firmware-size",
         std::to_string(kFirmwareBytes), "--module-size", std::to_string(kModuleBytes)});
    if (made.status != 0) throw std::runtime_error("kestrel2-mksamples failed: " + made.err);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KESTREL2_OUT_DIR", KESTREL2_OUTPUT_DIR, 0);
    ZK_CORE::DTC::installDriverLayers();
    fixtures = new Fixtures();
    setenv("TMPDIR", fixtures->folder.path().c_str(), 1);
    int result = 1;
    try {
        prepareModules();
        recordScripts();
        benchmark::RegisterBenchmark("bringup/first_open", FirstOpen, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/first_open_floor", FirstOpenFloor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/first_open_physical_floor", FirstOpenPhysicalFloor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/first_open_link_1ms", FirstOpen, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/shared_open", SharedOpen)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/shared_open_floor", SharedOpenFloor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/shared_open_ready_floor", SharedOpenReadyFloor)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bringup/emulators", Emulators)
            ->Arg(1)
            ->Arg(4)
            ->Arg(kMostEmulators)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        result = k2bench::runWithRatios(
            argc, argv,
            {{"bringup/first_open/real_time", "bringup/first_open_floor/real_time"},
             {"bringup/first_open/real_time", "bringup/first_open_physical_floor/real_time"},
             {"bringup/shared_open/real_time", "bringup/shared_open_floor/real_time"},
             {"bringup/shared_open/real_time", "bringup/shared_open_ready_floor/real_time"},
             {"bringup/emulators/4/manual_time", "bringup/emulators/1/manual_time"},
             {"bringup/emulators/16/manual_time", "bringup/emulators/1/manual_time"}});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frontend_bench: %s\n", error.what());
    }
    delete fixtures;
    return result;
}
