// The floor of a recorded exchange on a connection that is already open: every turn of the
// script (over all its connections, in order) played on one raw loopback TCP connection made
// before the timing, against a peer thread that plays the DTC's side. No connection set-up, no
// thread per connection, no framing: cheaper than anything the driver can do for the same turns.
// One thread.
#pragma once

#include <vector>

#include "support/loopback_peer.h"
#include "traffic_script.h"

namespace k2bench {

class ReadyConnectionFloor {
  public:
    // Throws std::runtime_error when the connection cannot be made.
    explicit ReadyConnectionFloor(const TrafficScript& script);
    ~ReadyConnectionFloor();
    ReadyConnectionFloor(const ReadyConnectionFloor&) = delete;
    ReadyConnectionFloor& operator=(const ReadyConnectionFloor&) = delete;
    // Every turn once; false when the socket failed.
    bool play();

  private:
    std::vector<Turn> turns_;
    std::vector<unsigned char> buffer_;
    LoopbackPeer peer_;
    ZK_CORE::platform::SocketHandle socket_ = ZK_CORE::platform::kNoSocket;
};

}  // namespace k2bench
