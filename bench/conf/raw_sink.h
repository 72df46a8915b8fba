// The floor of the configuration transfer benchmark: a loopback TCP listener served by a thread
// of its own that reads a fixed number of bytes per transfer and then answers one byte, so the
// sender learns that everything arrived (a one-way transfer whose end is seen, as a transfer's
// last reply is). One connection at a time; close the client before destroying the sink.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace k2bench {

class RawSink {
  public:
    // Listens on a free loopback port; every `transferBytes` bytes read are answered with one
    // acknowledgement byte. Throws std::runtime_error when no listener can be made.
    explicit RawSink(std::size_t transferBytes);
    ~RawSink();
    RawSink(const RawSink&) = delete;
    RawSink& operator=(const RawSink&) = delete;

    // "127.0.0.1:<port>", for connectSocket.
    const std::string& address() const { return address_; }

  private:
    void run();
    void serve(ZK_CORE::platform::SocketHandle connection);

    std::size_t transferBytes_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    std::string address_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Sends `length` bytes from `bytes` in writes of `chunk` bytes, then waits for the sink's
// acknowledgement byte. False when the socket failed.
bool sendTransfer(ZK_CORE::platform::SocketHandle socket, const unsigned char* bytes,
                  std::size_t length, std::size_t chunk);

}  // namespace k2bench
