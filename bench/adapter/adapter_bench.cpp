// The adapter with the simulator, side by side with its floor and its peer: the round trip of a
// call without arguments and a short result (the DTC's null procedure) through the adapter's C
// functions, a raw ping-pong of the same message sizes over a loopback TCP socket, and a
// libtirpc null call over TCP loopback; and one-way 512-byte messages through the adapter
// against the raw socket.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "raw_echo.h"
#include "support/ratio_report.h"
#include "support/sim_adapter.h"
#include "support/sim_process.h"
#include "support/sim_wire.h"
#include "tirpc_null.h"

namespace {

namespace platform = ZK_CORE::platform;

// A port-0 call of procedure 0 is 4 + 8 bytes; its reply 8 + 8 bytes.
constexpr std::size_t kRequestSize = 12;
constexpr std::size_t kReplySize = 16;
constexpr std::size_t kOneWaySize = 512;

// One simulator (without journal) and one adapter connection that made its handshake.
struct SimConnection {
    SimConnection() {
        sim.exportAddress();
        if (io.open("kestrel:0", "dtc_io", &handle) != DTC_IO_OK)
            throw std::runtime_error(io.getError());
        const std::uint8_t connect[] = {0xCC, 0xEC, 0xCC, 0xEC};
        io.send(handle, 0, 0, connect, 4);
        std::uint32_t length = 0;
        io.receive(handle, nullptr, nullptr, buffer.data(), DTC_IO_MAX_MESSAGE, &length, -1);
        clientId = k2test::little32(buffer, 0);
        request = k2test::withPrefix(clientId, k2test::rpcRequest(0, 0, 1, 0));
    }
    ~SimConnection() { io.close(handle); }

    k2test::SimProcess sim{{}, "127.0.0.1:0", false};
    k2test::SimAdapter io;
    DTC_IO_Handle handle = 0;
    std::uint32_t clientId = 0;
    k2test::Bytes request;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(DTC_IO_MAX_MESSAGE);
};

SimConnection& simConnection() {
    static SimConnection connection;
    return connection;
}

void BM_RoundTrip_AdapterToSim(benchmark::State& state) {
    SimConnection& c = simConnection();
    for (auto _ : state) {
        std::uint32_t length = 0, port = 0, sender = 0;
        c.io.send(c.handle, 0, 0, c.request.data(), kRequestSize);
        if (c.io.receive(c.handle, &sender, &port, c.buffer.data(), DTC_IO_MAX_MESSAGE, &length,
                         -1) != DTC_IO_OK ||
            length != kReplySize) {
            state.SkipWithError(c.io.getError());
            break;
        }
    }
}
BENCHMARK(BM_RoundTrip_AdapterToSim)->UseRealTime();

void BM_RoundTrip_RawPingPong(benchmark::State& state) {
    k2bench::RawEcho echo(kRequestSize, kReplySize);
    char request[kRequestSize] = {}, reply[kReplySize];
    std::string error;
    for (auto _ : state) {
        platform::sendAll(echo.client(), request, sizeof request, nullptr, 0, error);
        if (!k2bench::readExactly(echo.client(), reply, sizeof reply)) {
            state.SkipWithError("raw echo ended");
            break;
        }
    }
}
BENCHMARK(BM_RoundTrip_RawPingPong)->UseRealTime();

void BM_RoundTrip_TirpcNullCall(benchmark::State& state) {
    static k2bench::TirpcNull peer;
    for (auto _ : state) {
        if (!peer.call()) {
            state.SkipWithError("libtirpc call failed");
            break;
        }
    }
}
BENCHMARK(BM_RoundTrip_TirpcNullCall)->UseRealTime();

void BM_OneWay512_Adapter(benchmark::State& state) {
    SimConnection& c = simConnection();
    std::vector<std::uint8_t> message(kOneWaySize, 0x5A);
    for (auto _ : state) {
        if (c.io.send(c.handle, 0, 5, message.data(), kOneWaySize) != DTC_IO_OK) {
            state.SkipWithError(c.io.getError());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneWay512_Adapter)->UseRealTime();

void BM_OneWay512_RawSocket(benchmark::State& state) {
    k2bench::RawEcho sink(kOneWaySize, 0);
    std::vector<char> message(kOneWaySize, 0x5A);
    std::string error;
    for (auto _ : state)
        platform::sendAll(sink.client(), message.data(), kOneWaySize, nullptr, 0, error);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneWay512_RawSocket)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The simulator and the adapter lie beside this program unless told otherwise.
    if (!std::getenv("KESTREL2_OUT_DIR")) {
        std::string self = platform::modulePathOf(reinterpret_cast<const void*>(&main));
        setenv("KESTREL2_OUT_DIR", self.substr(0, self.rfind('/')).c_str(), 1);
    }
    return k2bench::runWithRatios(
        argc, argv,
        {{"BM_RoundTrip_AdapterToSim/real_time", "BM_RoundTrip_RawPingPong/real_time"},
         {"BM_RoundTrip_AdapterToSim/real_time", "BM_RoundTrip_TirpcNullCall/real_time"},
         {"BM_OneWay512_Adapter/real_time", "BM_OneWay512_RawSocket/real_time"}});
}
