// The sink of the transfer floor and its sender (see raw_sink.h).
#include "raw_sink.h"

#include <algorithm>
#include <vector>

namespace k2bench {

namespace platform = ZK_CORE::platform;

// Pairs a byte-counting sink with the sender that drives it. The sink knows nothing of chunks: it
// acknowledges whenever ackEvery bytes have arrived, so sendTransfer must be called with matching
// sizes, or both sides wait for each other. Each transfer consumes its own acknowledgements, which
// leaves the socket ready for the next one.
LoopbackPeer::Handler ackingSink(std::size_t ackEvery, std::size_t ackBytes) {
    return [ackEvery, ackBytes](platform::SocketHandle connection) {
        std::vector<unsigned char> buffer(1 << 16);
        const std::vector<unsigned char> ack(ackBytes, 1);
        std::size_t left = ackEvery;
        std::string error;
        for (;;) {
            // Capping the read at what is left keeps it from taking bytes that belong to the next
            // acknowledgement.
            const long got = platform::receiveWaiting(connection, buffer.data(),
                                                      std::min(buffer.size(), left), error);
            if (got <= 0) return;
            left -= static_cast<std::size_t>(got);
            if (left > 0) continue;
            if (!platform::sendAll(connection, ack.data(), ack.size(), nullptr, 0, error)) return;
            left = ackEvery;
        }
    };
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
        // The last write may be shorter than a chunk; 4 MB in chunks of 32768 bytes makes 128 full
        // writes.
        if (!platform::sendAll(socket, bytes + done, std::min(chunk, length - done), nullptr, 0,
                               error))
            return false;
        if (ackEachChunk && !readAck(socket, ack.data(), ack.size())) return false;
    }
    // With an acknowledgement per chunk, all were already read in the loop.
    return ackEachChunk || readAck(socket, ack.data(), ack.size());
}

}  // namespace k2bench
