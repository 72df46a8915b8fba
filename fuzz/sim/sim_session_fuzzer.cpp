// Feeds arbitrary bytes to the DTC simulator as an adapter would send them: after a proper open
// of "dtc_io", the input is the frame stream of one connection (first byte even), or lines for
// the control port (first byte odd); the first byte's second bit makes the DTC wait for its
// firmware. Whatever arrives must be answered or refused, never crash
// or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dtc.h"
#include "frame.h"
#include "platform/socket.h"
#include "server.h"

namespace platform = ZK_CORE::platform;

namespace {

// Reads the simulator's answers until it closes its end, so its sends never block.
void drain(platform::SocketHandle socket) {
    std::vector<std::uint8_t> sink(1 << 16);
    std::string error;
    for (;;) {
        if (platform::waitReadable(socket, -1) != 1) return;
        long got = platform::receiveSome(socket, sink.data(), sink.size(), error);
        if (got == 0 || got == platform::kSocketError) return;
    }
}

void feedFrames(dtcsim::Server& server, platform::SocketHandle host, const std::uint8_t* data,
                std::size_t size) {
    static const char open[] = "kestrel:0\0dtc_io";
    kestrel_io::FrameHeader header{static_cast<std::uint32_t>(kestrel_io::FrameKind::open),
                                   sizeof open, 0, 0};
    std::string error;
    kestrel_io::sendFrame(host, header, open, error);
    platform::sendAll(host, data, size, nullptr, 0, error);
    for (int turn = 0; turn < 4; ++turn) server.step(0);
}

void feedControl(dtcsim::Server& server, const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        server.control(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::SocketHandle ends[2];
    std::string error;
    if (!platform::socketPair(ends, error)) return 0;
    std::thread reader(drain, ends[1]);
    {
        dtcsim::Dtc dtc;
        // The second bit picks a DTC that waits for its firmware, so the loader operations run.
        if (data[0] & 2) dtc.switches().state = 2;
        dtcsim::Server server(dtc);
        server.adopt(ends[0]);
        if (data[0] % 2 == 0) {
            feedFrames(server, ends[1], data + 1, size - 1);
        } else {
            // A host connection that made its handshake, so commands that need one have it.
            static const std::uint8_t connect[] = {1, 0, 0, 0, 4, 0, 0,    0,    0,    0,
                                                   0, 0, 0, 0, 0, 0, 0xcc, 0xec, 0xcc, 0xec};
            feedFrames(server, ends[1], connect, sizeof connect);
            feedControl(server, data + 1, size - 1);
            server.step(0);
        }
    }  // the server closes its end: the reader sees the end of the stream
    reader.join();
    platform::closeSocket(ends[1]);
    return 0;
}
