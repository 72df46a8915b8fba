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

RawSink::RawSink(std::size_t ackEvery, std::size_t ackBytes)
    : ackEvery_(ackEvery), ackBytes_(ackBytes) {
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
    const std::vector<unsigned char> ack(ackBytes_, 1);
    std::size_t left = ackEvery_;
    std::string error;
    for (;;) {
        const long got = platform::receiveWaiting(connection, buffer.data(),
                                                  std::min(buffer.size(), left), error);
        if (got <= 0) return;
        left -= static_cast<std::size_t>(got);
        if (left > 0) continue;
        if (!platform::sendAll(connection, ack.data(), ack.size(), nullptr, 0, error)) return;
        left = ackEvery_;
    }
}

namespace {

bool readAck(platform::SocketHandle socket, unsigned char* ack, std::size_t length) {
    std::string error;
    for (std::size_t done = 0; done < length;) {
        const long got = platform::receiveWaiting(socket, ack + done, length - done, error);
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool sendTransfer(platform::SocketHandle socket, const unsigned char* bytes, std::size_t length,
                  std::size_t chunk, std::size_t ackBytes, bool ackEachChunk) {
    std::vector<unsigned char> ack(ackBytes);
    std::string error;
    for (std::size_t done = 0; done < length; done += chunk) {
        if (!platform::sendAll(socket, bytes + done, std::min(chunk, length - done), nullptr, 0,
                               error))
            return false;
        if (ackEachChunk && !readAck(socket, ack.data(), ack.size())) return false;
    }
    return ackEachChunk || readAck(socket, ack.data(), ack.size());
}

}  // namespace k2bench
