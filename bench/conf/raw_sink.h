// The floors of the configuration transfer benchmark: a loopback TCP listener served by a thread
// of its own that answers a short acknowledgement after every fixed number of bytes it reads.
// Acknowledging the whole transfer once makes a one-way transfer whose end is seen, as a
// transfer's last reply is; acknowledging every chunk makes the shape of the service, one
// request and one reply per chunk. One connection at a time; close the client before destroying
// the sink.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/socket.h"

namespace k2bench {

class RawSink {
  public:
    // Listens on a free loopback port; every `ackEvery` bytes read are answered with `ackBytes`
    // bytes. Throws std::runtime_error when no listener can be made.
    RawSink(std::size_t ackEvery, std::size_t ackBytes);
    ~RawSink();
    RawSink(const RawSink&) = delete;
    RawSink& operator=(const RawSink&) = delete;

    // "127.0.0.1:<port>", for connectSocket.
    const std::string& address() const { return address_; }

  private:
    void run();
    void serve(ZK_CORE::platform::SocketHandle connection);

    std::size_t ackEvery_;
    std::size_t ackBytes_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    std::string address_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Sends `length` bytes from `bytes` in writes of `chunk` bytes, reading an acknowledgement of
// `ackBytes` after every chunk (`ackEachChunk`) or once at the end. False when the socket failed.
bool sendTransfer(ZK_CORE::platform::SocketHandle socket, const unsigned char* bytes,
                  std::size_t length, std::size_t chunk, std::size_t ackBytes, bool ackEachChunk);

}  // namespace k2bench
