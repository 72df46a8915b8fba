// The raw ping-pong server of the benchmarks (see raw_echo.h).
#include "raw_echo.h"

#include <stdexcept>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

// Exchanges fixed-size messages between a client socket and a server thread over one loopback
// connection. The constructor makes both ends before it starts serve, which collects a whole
// request through readExactly before replying. TCP may deliver a message in pieces, so readExactly
// loops until the length is reached; closing the client makes it answer false, which ends serve
// and lets the destructor join.
bool readExactly(platform::SocketHandle socket, void* buffer, std::size_t length) {
    auto* bytes = static_cast<char*>(buffer);
    std::string error;
    for (std::size_t done = 0; done < length;) {
        long got = platform::receiveWaiting(socket, bytes + done, length - done, error);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

RawEcho::RawEcho(std::size_t requestSize, std::size_t replySize)
    : requestSize_(requestSize), replySize_(replySize) {
    std::string bound, error;
    platform::SocketHandle listener = platform::listenSocket("127.0.0.1:0", bound, error);
    if (listener == platform::kNoSocket) throw std::runtime_error(error);
    // Connecting before accepting works on one thread because the listening socket queues the
    // connection.
    client_ = platform::connectSocket(bound, error);
    server_ = platform::acceptSocket(listener);
    platform::closeSocket(listener);
    if (client_ == platform::kNoSocket || server_ == platform::kNoSocket)
        throw std::runtime_error("raw echo connection failed: " + error);
    thread_ = std::thread([this] { serve(); });
}

RawEcho::~RawEcho() {
    platform::closeSocket(client_);  // the server thread sees the end of the stream
    thread_.join();
    // Closed only after the join, as serve uses this socket until it returns.
    platform::closeSocket(server_);
}

void RawEcho::serve() {
    std::vector<char> request(requestSize_), reply(replySize_);
    std::string error;
    while (readExactly(server_, request.data(), request.size())) {
        if (replySize_ > 0 &&
            !platform::sendAll(server_, reply.data(), reply.size(), nullptr, 0, error))
            return;
    }
}

}  // namespace k2bench
