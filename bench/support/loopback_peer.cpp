// The loopback peer thread and the floors' handlers (see loopback_peer.h).
#include "support/loopback_peer.h"

#include <stdexcept>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

// How often the idle listener looks whether the peer should stop.
constexpr int kWaitStepMs = 100;

}  // namespace

LoopbackPeer::LoopbackPeer(Handler handler) : handler_(std::move(handler)) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("loopback peer: " + error);
    // Started last, once the listener and address are set, because run() uses the listener at
    // once; a throw above leaves no thread to join.
    thread_ = std::thread([this] { run(); });
}

LoopbackPeer::~LoopbackPeer() {
    stopping_ = true;
    // Returns within about one wait step when idle, but a handler still reading holds it until its
    // client closes. The listener is closed only afterwards, since run() may still be waiting on
    // it.
    thread_.join();
    platform::closeSocket(listener_);
}

void LoopbackPeer::run() {
    while (!stopping_) {
        const int ready = platform::waitReadable(listener_, kWaitStepMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        platform::SocketHandle connection = platform::acceptSocket(listener_);
        if (connection == platform::kNoSocket) continue;
        handler_(connection);
        // The connection belongs to this loop, so handlers must leave it open when they return.
        platform::closeSocket(connection);
    }
}

bool readExactly(platform::SocketHandle socket, void* buffer, std::size_t length) {
    auto* at = static_cast<unsigned char*>(buffer);
    std::string error;
    while (length > 0) {
        // A receive may deliver only part of the request: for 16 bytes, 10 may come first and the
        // remaining 6 on the next pass. A length of 0 succeeds without touching the socket.
        const long got = platform::receiveWaiting(socket, at, length, error);
        if (got <= 0) return false;
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

LoopbackPeer::Handler echoHandler(std::size_t requestBytes, std::size_t replyBytes) {
    return [requestBytes, replyBytes](platform::SocketHandle connection) {
        // Allocated once per connection, so the exchanges themselves reuse the same buffers; the
        // reply is all zero bytes.
        std::vector<unsigned char> request(requestBytes), reply(replyBytes);
        std::string error;
        while (readExactly(connection, request.data(), request.size()) &&
               platform::sendAll(connection, reply.data(), reply.size(), nullptr, 0, error)) {
        }
    };
}

LoopbackPeer::Handler sinkHandler() {
    return [](platform::SocketHandle connection) {
        std::vector<unsigned char> buffer(1 << 16);
        std::string error;
        while (platform::receiveWaiting(connection, buffer.data(), buffer.size(), error) > 0) {
        }
    };
}

}  // namespace k2bench
