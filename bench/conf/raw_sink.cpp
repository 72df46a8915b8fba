// The sink thread of the transfer floor (see raw_sink.h).
#include "raw_sink.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

// How often the idle listener looks whether the sink should stop.
constexpr int kWaitStepMs = 100;

}  // namespace

RawSink::RawSink(std::size_t transferBytes) : transferBytes_(transferBytes) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error("raw sink: " + error);
    thread_ = std::thread([this] { run(); });
}

RawSink::~RawSink() {
    stopping_ = true;
    thread_.join();
    platform::closeSocket(listener_);
}

void RawSink::run() {
    while (!stopping_) {
        const int ready = platform::waitReadable(listener_, kWaitStepMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        platform::SocketHandle connection = platform::acceptSocket(listener_);
        if (connection == platform::kNoSocket) continue;
        serve(connection);
        platform::closeSocket(connection);
    }
}

// Blocking reads into one buffer, the cheapest way to take the bytes; returns when the client
// closes.
void RawSink::serve(platform::SocketHandle connection) {
    std::vector<unsigned char> buffer(1 << 16);
    std::size_t left = transferBytes_;
    std::string error;
    for (;;) {
        const long got = platform::receiveWaiting(
            connection, buffer.data(), std::min(buffer.size(), left), error);
        if (got <= 0) return;
        left -= static_cast<std::size_t>(got);
        if (left > 0) continue;
        const unsigned char ack = 1;
        if (!platform::sendAll(connection, &ack, 1, nullptr, 0, error)) return;
        left = transferBytes_;
    }
}

bool sendTransfer(platform::SocketHandle socket, const unsigned char* bytes, std::size_t length,
                  std::size_t chunk) {
    std::string error;
    for (std::size_t done = 0; done < length; done += chunk) {
        if (!platform::sendAll(socket, bytes + done, std::min(chunk, length - done), nullptr, 0,
                               error))
            return false;
    }
    unsigned char ack = 0;
    return platform::receiveWaiting(socket, &ack, 1, error) == 1;
}

}  // namespace k2bench
