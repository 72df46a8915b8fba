// RPC calls on their way out of a connection, gathered into fewer sends. A call is appended to
// the connection's out buffer and goes out with the others when the buffer holds a frame's worth,
// when the connection is about to wait for anything or to send something else (flush), or at
// the latest kHoldMs after the first of them, from a flusher thread of the connection's own: a
// one-way call that nothing follows still reaches the DTC promptly. The bytes and their order
// are those of one send per call. The connection's thread and the flusher share the buffer under
// a lock; sends are serialised so batches never overtake each other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame.h"

namespace kestrel_io {

class SendGather {
  public:
    explicit SendGather(ZK_CORE::platform::SocketHandle socket) : socket_(socket) {}
    // Sends what is still gathered, then stops the flusher.
    ~SendGather();
    SendGather(const SendGather&) = delete;
    SendGather& operator=(const SendGather&) = delete;

    // The longest a gathered call waits for company before it is sent.
    static constexpr int kHoldMs = 1;

    // Appends one frame; false with `error` when a send of this or an earlier batch failed.
    bool add(const FrameHeader& header, const void* payload, std::string& error);
    // Sends everything gathered; false with `error` when a send failed (now or in the flusher).
    bool flush(std::string& error);
    // Forgets what is gathered and stops using the socket (the connection is closing it).
    void drop();

  private:
    void run();
    bool sendBatch(std::string& error);

    ZK_CORE::platform::SocketHandle socket_;
    std::mutex sending_;  // held across a batch's send, taken before lock_
    std::mutex lock_;     // the buffer, the deadline and the failure
    std::condition_variable wake_;
    std::vector<std::uint8_t> bytes_, batch_;
    std::int64_t due_ = 0;  // when the oldest gathered call must go out; 0 when none waits
    bool stopping_ = false;
    std::string failure_;  // the first failed send's reason
    std::thread flusher_;  // started with the first gathered call
};

}  // namespace kestrel_io
