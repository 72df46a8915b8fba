// What a bring-up says on the wire, for the benchmark's floor: a recording proxy between the
// adapter and the simulator notes, per connection, every turn of the exchange (bytes the host sent
// before the DTC answered, bytes the DTC answered before the host spoke again); a replay sends
// the same turns over raw loopback sockets to a peer that plays the DTC's side, so the floor has
// the same connections, round trips and bytes, without codecs, files or the simulator.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "support/loopback_peer.h"

namespace k2bench {

struct Turn {
    bool fromHost;
    std::size_t bytes;
};
using ConnectionScript = std::vector<Turn>;

struct TrafficScript {
    std::vector<ConnectionScript> connections;  // in the order they were opened
    std::size_t turns() const;
    std::size_t bytes(bool fromHost) const;
};

// Forwards every connection made to it to `target` and records the turns. One thread.
class RecordingProxy {
  public:
    explicit RecordingProxy(std::string target);
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    const std::string& address() const { return address_; }
    // The turns so far; call once the recorded exchanges have ended.
    TrafficScript script();

  private:
    struct Link;
    void run();

    std::string target_;
    std::string address_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread thread_;
};

// Plays the DTC's side of `script`, one connection after the other in its order.
LoopbackPeer::Handler scriptedDtc(const TrafficScript& script);
// Plays the host's side of `script` against a scriptedDtc peer at `address`; false on failure.
bool replayHost(const TrafficScript& script, const std::string& address);

}  // namespace k2bench
