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

namespace k2bench {

struct Turn {
    bool fromHost;
    std::size_t bytes;
};
struct ConnectionScript {
    // Opened before the recording began (a connection the host keeps): the replay opens it
    // once, outside its timing, and plays its turns on it again and again.
    bool existing = false;
    std::vector<Turn> turns;
};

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
    // From now on only new turns count; connections already open are marked existing.
    void mark();
    // The turns since the mark (all of them without one); call once the exchanges have ended.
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

// A loopback peer that plays the DTC's side of a script, each connection on a thread of its own:
// the first connections made to it are the script's existing ones (in order), each played again
// and again until the host closes it; every later connection plays the next of the others once.
class ScriptedDtc {
  public:
    explicit ScriptedDtc(TrafficScript script);
    ~ScriptedDtc();
    ScriptedDtc(const ScriptedDtc&) = delete;
    ScriptedDtc& operator=(const ScriptedDtc&) = delete;
    const std::string& address() const { return address_; }

  private:
    void run();
    void serve(ZK_CORE::platform::SocketHandle connection, const ConnectionScript& script,
               bool repeat);

    TrafficScript script_;
    std::string address_;
    ZK_CORE::platform::SocketHandle listener_ = ZK_CORE::platform::kNoSocket;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> connections_;
    std::thread thread_;
};

// The host's side of a script against a ScriptedDtc: connect() opens the existing connections,
// play() runs every connection's turns once (existing ones on their open sockets, the others
// each on a new connection), close() closes the existing ones.
class ScriptedHost {
  public:
    ScriptedHost(const TrafficScript& script, std::string address)
        : script_(script), address_(std::move(address)) {}
    ~ScriptedHost() { close(); }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;
    bool connect();
    bool play();
    void close();

  private:
    const TrafficScript& script_;
    std::string address_;
    std::vector<ZK_CORE::platform::SocketHandle> open_;
};

}  // namespace k2bench
