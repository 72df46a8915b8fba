// The floor of a recorded exchange on an open connection (see ready_connection_floor.h).
#include "ready_connection_floor.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

std::vector<Turn> flatten(const TrafficScript& script) {
    std::vector<Turn> turns;
    for (const ConnectionScript& connection : script.connections)
        turns.insert(turns.end(), connection.turns.begin(), connection.turns.end());
    return turns;
}

std::size_t largest(const std::vector<Turn>& turns) {
    std::size_t most = 1;
    for (const Turn& turn : turns) most = std::max(most, turn.bytes);
    return most;
}

// Plays the DTC's side of `turns` again and again until the host closes.
LoopbackPeer::Handler dtcSide(std::vector<Turn> turns) {
    return [turns](platform::SocketHandle connection) {
        std::vector<unsigned char> buffer(largest(turns));
        std::string error;
        for (;;) {
            for (const Turn& turn : turns) {
                const bool ok = turn.fromHost ? readExactly(connection, buffer.data(), turn.bytes)
                                              : platform::sendAll(connection, buffer.data(),
                                                                  turn.bytes, nullptr, 0, error);
                if (!ok) return;
            }
        }
    };
}

}  // namespace

ReadyConnectionFloor::ReadyConnectionFloor(const TrafficScript& script)
    : turns_(flatten(script)), buffer_(largest(turns_)), peer_(dtcSide(turns_)) {
    std::string error;
    socket_ = platform::connectSocket(peer_.address(), error, 10000);
    if (socket_ == platform::kNoSocket) throw std::runtime_error("cannot connect: " + error);
}

ReadyConnectionFloor::~ReadyConnectionFloor() { platform::closeSocket(socket_); }

bool ReadyConnectionFloor::play() {
    std::string error;
    for (const Turn& turn : turns_) {
        const bool ok = turn.fromHost ? platform::sendAll(socket_, buffer_.data(), turn.bytes,
                                                          nullptr, 0, error)
                                      : readExactly(socket_, buffer_.data(), turn.bytes);
        if (!ok) return false;
    }
    return true;
}

}  // namespace k2bench
