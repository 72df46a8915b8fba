// A peer on a loopback TCP listener, served by a thread of its own, for the socket benchmarks: it
// takes one connection at a time and hands it to its handler until the handler returns. The
// handlers here are the floors' peers (an echo of fixed-size exchanges and a sink); the minimal
// DTC (minimal_dtc.h) and the transfer sink (bench/conf/raw_sink.h) are others. Handlers read with
// blocking reads, the cheapest way, and so return only when their client closes: close every client
// connection before destroying the peer.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace k2bench {

class LoopbackPeer {
  public:
    using Handler = std::function<void(ZK_CORE::platform::SocketHandle connection)>;

    // Listens on a free loopback port and starts serving. Throws std::runtime_error when no
    // listener can be made.
    explicit LoopbackPeer(Handler handler);
    // Stops taking connections (within one wait step), waits for the thread, closes the
    // listener.
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // "127.0.0.1:<port>", for connectSocket or the adapter's address setting.
    const std::string& address() const { return address_; }

  private:
    void run();

    Handler handler_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    std::string address_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Reads exactly `length` bytes with blocking reads, as the adapter reads during a wait without
// limit. False at the end of the stream or on a socket failure.
bool readExactly(ZK_CORE::platform::SocketHandle socket, void* buffer, std::size_t length);

// Answers every `requestBytes` bytes read with `replyBytes` bytes: the floor of a round trip.
LoopbackPeer::Handler echoHandler(std::size_t requestBytes, std::size_t replyBytes);
// Reads and drops everything: the floor of one-way messages.
LoopbackPeer::Handler sinkHandler();

}  // namespace k2bench
