// The floor of the adapter benchmarks: a thread that answers each fixed-size request on a
// loopback socket with a fixed-size reply, or swallows one-way messages. Started and stopped by
// one benchmark thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace k2bench {

class RawEcho {
  public:
    // Listens on a free loopback port; the server thread answers every `requestSize` bytes with
    // `replySize` bytes (0: no reply).
    RawEcho(std::size_t requestSize, std::size_t replySize);
    ~RawEcho();
    // A connected client socket.
    ZK_CORE::platform::SocketHandle client() const { return client_; }

  private:
    void serve();
    std::size_t requestSize_;
    std::size_t replySize_;
    ZK_CORE::platform::SocketHandle client_ = ZK_CORE::platform::kNoSocket;
    ZK_CORE::platform::SocketHandle server_ = ZK_CORE::platform::kNoSocket;
    std::thread thread_;
};

// Reads exactly `length` bytes, waiting; false when the stream ends.
bool readExactly(ZK_CORE::platform::SocketHandle socket, void* buffer, std::size_t length);

}  // namespace k2bench
