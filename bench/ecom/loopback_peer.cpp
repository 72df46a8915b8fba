// The loopback peer thread and the floors' handlers (see loopback_peer.h).
#include "loopback_peer.h"

#include <stdexcept>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

// How often a waiting peer looks whether it should stop.
constexpr int kWaitStepMs = 100;

}  // namespace

// Port 0 lets the system pick a free port. The thread starts last because run() uses handler_ and
// listener_ at once; a failed listen throws before there is a thread to join.
LoopbackPeer::LoopbackPeer(Handler handler) : handler_(std::move(handler)) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("loopback peer: " + error);
    thread_ = std::thread([this] { run(); });
}

// The flag is set before the join, which would otherwise wait on a loop with no reason to end. The
// listener is closed only after the join, because run() polls it until then.
LoopbackPeer::~LoopbackPeer() {
    stopping_ = true;
    thread_.join();
    platform::closeSocket(listener_);
}

// A step that times out gives 0 and goes round again, so a stop is noticed within about one step.
// False means either a stop or a failed wait.
bool LoopbackPeer::awaitReadable(platform::SocketHandle socket) const {
    while (!stopping_) {
        const int ready = platform::waitReadable(socket, kWaitStepMs);
        if (ready != 0) return ready == 1;
    }
    return false;
}

void LoopbackPeer::run() {
    while (awaitReadable(listener_)) {
        platform::SocketHandle connection = platform::acceptSocket(listener_);
        if (connection == platform::kNoSocket) continue;
        // Handlers run on this one thread, so the next connection waits until this handler
        // returns. It must leave the socket open, as it is closed here.
        handler_(*this, connection);
        platform::closeSocket(connection);
    }
}

// True only once all the bytes have arrived; an end of stream partway gives false with the buffer
// partly filled. Without a peer the wait has no time limit and no stop check.
bool readExactly(platform::SocketHandle socket, void* buffer, std::size_t length,
                 const LoopbackPeer* peer) {
    auto* at = static_cast<unsigned char*>(buffer);
    std::string error;
    while (length > 0) {
        // Wait first, then read, as the adapter does: a read straight after a send would
        // mostly find nothing.
        const bool readable =
            peer ? peer->awaitReadable(socket) : platform::waitReadable(socket, -1) == 1;
        if (!readable) return false;
        const long got = platform::receiveSome(socket, at, length, error);
        if (got == 0 || got == platform::kSocketError) return false;
        if (got == platform::kWouldBlock) continue;
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

LoopbackPeer::Handler echoHandler(std::size_t requestBytes, std::size_t replyBytes) {
    return [requestBytes, replyBytes](LoopbackPeer& peer, platform::SocketHandle connection) {
        // The reply is zeros of its own size, not a copy of the request: with sizes 64 and 16,
        // every 64 bytes read send 16 back.
        std::vector<unsigned char> request(requestBytes), reply(replyBytes);
        std::string error;
        while (readExactly(connection, request.data(), request.size(), &peer) &&
               platform::sendAll(connection, reply.data(), reply.size(), nullptr, 0, error)) {
        }
    };
}

LoopbackPeer::Handler sinkHandler() {
    return [](LoopbackPeer& peer, platform::SocketHandle connection) {
        std::vector<unsigned char> buffer(1 << 16);
        std::string error;
        for (;;) {
            // Unlike readExactly, this reads first and waits only when nothing is there, so a
            // steady stream is drained without a wait before each read.
            const long got = platform::receiveSome(connection, buffer.data(), buffer.size(), error);
            if (got == 0 || got == platform::kSocketError) return;
            if (got == platform::kWouldBlock && !peer.awaitReadable(connection)) return;
        }
    };
}

}  // namespace k2bench
