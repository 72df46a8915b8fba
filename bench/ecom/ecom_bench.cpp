// The driver's RPC round trip and one-way ECOM messages, each beside its references in one run:
//
//   roundtrip/clnt_call/simulator     clnt_call of procedure 0 of the DTC's ecomconnection
//                                     service (no arguments; a short status and a u16 back)
//                                     against kestrel2-dtcsim, a process of its own (without
//                                     its journal);
//   roundtrip/clnt_call/minimal_dtc   the same call against the minimal DTC, a loopback thread
//                                     that does no more than answer (minimal_dtc.h);
//   roundtrip/raw_tcp_ping_pong       the floor: the same bytes on the wire (adapter frame,
//                                     client-id prefix, RPC header, results) over loopback TCP
//                                     to an echo thread, with blocking reads as the adapter's;
//   roundtrip/libtirpc_null_call      the peer: a libtirpc null call over loopback TCP, timed
//                                     in a process of its own (tirpc_peer_main.cpp);
//   oneway512/RPCENV_Send_Port        512-byte messages to port 5 of the minimal DTC;
//   oneway512/raw_tcp_write           the floor: 16 + 512-byte writes to a sink thread.
//
// The driver's rows count the heap allocations of the benchmark thread per operation (the
// adapter library runs on that thread too, so its allocations are in the count). Afterwards the
// ratios of each driver row to its references are printed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <kestrel2/rpc.h>

#include "driver/install_driver_layers.h"
#include "ecom/ecom_message.h"
#include "ecom/rpcenv.h"
#include "frame.h"
#include "minimal_dtc.h"
#include "support/allocation_counter.h"
#include "support/loopback_peer.h"
#include "support/ratio_report.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "tirpc_peer_process.h"
#include "xdr/xdr_rpc_header.h"

using namespace ZK_CORE::DTC;
namespace platform = ZK_CORE::platform;

namespace {

// What a clnt_call of procedure 0 puts on the socket and gets back, adapter frame included.
constexpr std::size_t kResultBytes = 8;  // a short status and a u16, one XDR unit each
constexpr std::size_t kCallRequestBytes =
    kestrel_io::kFrameHeaderSize + kEcomClientIdSize + kRpcHeaderSize;
constexpr std::size_t kCallReplyBytes =
    kestrel_io::kFrameHeaderSize + kRpcHeaderSize + kResultBytes;

constexpr unsigned kOneWayBytes = 512;
// Not port 0, so the message goes out as it is, without the client-id prefix.
constexpr int kOneWayPort = 5;
// Null calls per batch timed in the libtirpc peer.
constexpr long kTirpcBatch = 200;

// -1 in an allocation counter means the counter did not work in this build.
bool countingWorks = false;

double allocationsPer(const k2bench::AllocationScope& scope, std::uint64_t units) {
    return countingWorks ? scope.perUnit(units) : -1.0;
}

struct StatusValue {
    int16_t status;
    uint16_t value;
};

int32_t xdr_status_value(xdr_stream* stream, void* value) {
    auto* result = static_cast<StatusValue*>(value);
    return xdr_short(stream, &result->status) && xdr_u_short(stream, &result->value);
}

// Made in main and torn down there in this order: connections, then their peers.
struct Fixtures {
    k2test::TempDir logs;  // the ECOM log of the run
    std::unique_ptr<k2test::SimProcess> sim;
    RpcenvHandle* simHandle = nullptr;
    std::unique_ptr<k2bench::LoopbackPeer> dtc;
    RpcenvHandle* dtcHandle = nullptr;

    ~Fixtures() {
        if (simHandle) RPCENV_disconnect(simHandle);
        if (dtcHandle) RPCENV_disconnect(dtcHandle);
        dtc.reset();
        sim.reset();
    }
};
Fixtures* fixtures = nullptr;

RpcenvHandle* openDtcIo(const char* connection) {
    RpcenvHandle* handle = nullptr;
    loader_io* loader = nullptr;
    if (RPCENV_Open_Named_Service(connection, &handle, &loader, "dtc_io") != 1 || loader)
        throw std::runtime_error(std::string("cannot open dtc_io on ") + connection);
    return handle;
}

// The simulator's connection (emulator 0), started on first use.
RpcenvHandle* simulatorConnection() {
    if (!fixtures->simHandle) {
        // Without a journal: it writes and flushes a line per message, a cost of the test aid
        // rather than of the DTC.
        fixtures->sim =
            std::make_unique<k2test::SimProcess>(std::vector<std::string>{}, "127.0.0.1:0", false);
        fixtures->sim->exportAddress(0);
        fixtures->simHandle = openDtcIo("kestrel:0");
    }
    return fixtures->simHandle;
}

// The minimal DTC's connection (emulator 1), started on first use.
RpcenvHandle* minimalDtcConnection() {
    if (!fixtures->dtcHandle) {
        fixtures->dtc = std::make_unique<k2bench::LoopbackPeer>(k2bench::minimalDtcHandler());
        setenv("KESTREL_DTC_ADDRESS_1", fixtures->dtc->address().c_str(), 1);
        fixtures->dtcHandle = openDtcIo("kestrel:1");
    }
    return fixtures->dtcHandle;
}

// Runs `body` with the connection that `connect` answers, or skips the row when it fails.
template <typename Connect, typename Body>
void withConnection(benchmark::State& state, Connect connect, Body body) {
    RpcenvHandle* handle = nullptr;
    try {
        handle = connect();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    body(handle);
}

void clntCallRoundTrip(benchmark::State& state, RpcenvHandle* handle) {
    HandleECom client = {0, static_cast<uint16_t>(handle->clientId), 0, 0, handle};
    StatusValue result = {};
    const k2bench::AllocationScope allocations;
    for (auto _ : state) {
        if (clnt_call(&client, 0, xdr_void, nullptr, xdr_status_value, &result, 25) != RPC_OK) {
            state.SkipWithError("clnt_call failed");
            break;
        }
    }
    state.counters["allocs_per_call"] = allocationsPer(allocations, state.iterations());
}

void ClntCallSimulator(benchmark::State& state) {
    withConnection(state, simulatorConnection,
                   [&](RpcenvHandle* handle) { clntCallRoundTrip(state, handle); });
}

void ClntCallMinimalDtc(benchmark::State& state) {
    withConnection(state, minimalDtcConnection,
                   [&](RpcenvHandle* handle) { clntCallRoundTrip(state, handle); });
}

// A client socket to `peer`; kNoSocket (and the row skipped) when it cannot connect.
platform::SocketHandle connectTo(benchmark::State& state, const k2bench::LoopbackPeer& peer) {
    std::string error;
    platform::SocketHandle socket = platform::connectSocket(peer.address(), error);
    if (socket == platform::kNoSocket) state.SkipWithError(error.c_str());
    return socket;
}

void RawPingPong(benchmark::State& state) {
    k2bench::LoopbackPeer echo(k2bench::echoHandler(kCallRequestBytes, kCallReplyBytes));
    platform::SocketHandle socket = connectTo(state, echo);
    if (socket == platform::kNoSocket) return;
    unsigned char request[kCallRequestBytes] = {}, reply[kCallReplyBytes];
    std::string error;
    for (auto _ : state) {
        if (!platform::sendAll(socket, request, sizeof request, nullptr, 0, error) ||
            !k2bench::readExactly(socket, reply, sizeof reply)) {
            state.SkipWithError("the echo peer failed");
            break;
        }
    }
    platform::closeSocket(socket);
}

void TirpcNullCall(benchmark::State& state) {
    std::unique_ptr<k2bench::TirpcPeerProcess> peer;
    try {
        peer = std::make_unique<k2bench::TirpcPeerProcess>();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    while (state.KeepRunningBatch(kTirpcBatch)) {
        const long long nanoseconds = peer->timeCalls(kTirpcBatch);
        if (nanoseconds < 0) {
            state.SkipWithError("the libtirpc peer failed");
            break;
        }
        state.SetIterationTime(static_cast<double>(nanoseconds) * 1e-9);
    }
}

void SendPortOneWay(benchmark::State& state) {
    withConnection(state, minimalDtcConnection, [&](RpcenvHandle* handle) {
        auto* buffer = static_cast<uint8_t*>(RPCENV_GetBuf(kOneWayBytes));
        std::memset(buffer, 0x5A, kOneWayBytes);
        const k2bench::AllocationScope allocations;
        for (auto _ : state) {
            if (RPCENV_Send_Port(handle, kOneWayPort, buffer, kOneWayBytes) != 1) {
                state.SkipWithError("RPCENV_Send_Port failed");
                break;
            }
        }
        state.counters["allocs_per_message"] = allocationsPer(allocations, state.iterations());
        state.SetItemsProcessed(state.iterations());
    });
}

void RawOneWay(benchmark::State& state) {
    k2bench::LoopbackPeer sink(k2bench::sinkHandler());
    platform::SocketHandle socket = connectTo(state, sink);
    if (socket == platform::kNoSocket) return;
    // The adapter's frame header and the message, in one write as the adapter sends them.
    unsigned char header[kestrel_io::kFrameHeaderSize] = {}, message[kOneWayBytes] = {};
    std::string error;
    for (auto _ : state) {
        if (!platform::sendAll(socket, header, sizeof header, message, sizeof message, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    platform::closeSocket(socket);
}

// The build's output folder holds the simulator, the adapter and the libtirpc peer. The
// adapter's wait bound stays unset, as in use: an endless wait reads blocking.
void prepareEnvironment() { setenv("KESTREL2_OUT_DIR", KESTREL2_OUTPUT_DIR, 0); }

}  // namespace

int main(int argc, char** argv) {
    ZK_CORE::DTC::installDriverLayers();
    prepareEnvironment();
    countingWorks = k2bench::allocationCounterWorks();
    if (!countingWorks) std::printf("The allocation counter does not work here: counts are -1.\n");
    fixtures = new Fixtures();
    setenv("TMPDIR", fixtures->logs.path().c_str(), 1);

    benchmark::RegisterBenchmark("roundtrip/clnt_call/simulator", ClntCallSimulator);
    benchmark::RegisterBenchmark("roundtrip/clnt_call/minimal_dtc", ClntCallMinimalDtc);
    benchmark::RegisterBenchmark("roundtrip/raw_tcp_ping_pong", RawPingPong);
    benchmark::RegisterBenchmark("roundtrip/libtirpc_null_call", TirpcNullCall)->UseManualTime();
    benchmark::RegisterBenchmark("oneway512/RPCENV_Send_Port", SendPortOneWay);
    benchmark::RegisterBenchmark("oneway512/raw_tcp_write", RawOneWay);

    const std::string tirpc = "roundtrip/libtirpc_null_call/manual_time";
    const int result =
        k2bench::runWithRatios(argc, argv,
                               {{"roundtrip/clnt_call/simulator", "roundtrip/raw_tcp_ping_pong"},
                                {"roundtrip/clnt_call/simulator", tirpc},
                                {"roundtrip/clnt_call/minimal_dtc", "roundtrip/raw_tcp_ping_pong"},
                                {"roundtrip/clnt_call/minimal_dtc", tirpc},
                                {"oneway512/RPCENV_Send_Port", "oneway512/raw_tcp_write"}});
    delete fixtures;
    return result;
}
