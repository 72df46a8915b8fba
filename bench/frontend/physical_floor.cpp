// The physical floor of a bring-up (see physical_floor.h).
#include "physical_floor.h"

#include <algorithm>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {
std::size_t share(std::size_t bytes, std::size_t calls) {
    return std::max<std::size_t>(1, (bytes + calls - 1) / calls);
}
}  // namespace

PhysicalFloor::PhysicalFloor(std::size_t hostBytes, std::size_t dtcBytes, std::size_t calls,
                             std::size_t setups)
    : request_(share(hostBytes, std::max<std::size_t>(calls, 1))),
      reply_(share(dtcBytes, std::max<std::size_t>(calls, 1))),
      calls_(std::max<std::size_t>(calls, 1)),
      setups_(std::max<std::size_t>(setups, 1)),
      peer_(echoHandler(request_, reply_)) {}

bool PhysicalFloor::play() {
    std::string error;
    platform::SocketHandle socket = platform::connectSocket(peer_.address(), error, 10000);
    if (socket == platform::kNoSocket) return false;
    std::vector<unsigned char> request(request_), reply(reply_);
    bool ok = true;
    for (std::size_t i = 0; ok && i < calls_; ++i)
        ok = platform::sendAll(socket, request.data(), request.size(), nullptr, 0, error) &&
             readExactly(socket, reply.data(), reply.size());
    platform::closeSocket(socket);
    // The other set-ups: connected and closed; the peer takes each once the first has ended.
    for (std::size_t i = 1; ok && i < setups_; ++i) {
        socket = platform::connectSocket(peer_.address(), error, 10000);
        ok = socket != platform::kNoSocket;
        platform::closeSocket(socket);
    }
    return ok;
}

}  // namespace k2bench
