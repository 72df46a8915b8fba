// The floors of the configuration transfer benchmark: a handler for a loopback peer
// (support/loopback_peer.h) that answers a short acknowledgement after every fixed number of
// bytes it reads. Acknowledging the whole transfer once makes a one-way transfer whose end is
// seen, as a transfer's last reply is; acknowledging every chunk makes the shape of the service,
// one request and one reply per chunk.
#pragma once

#include <cstddef>

#include "support/loopback_peer.h"

namespace k2bench {

// Reads with blocking reads into one buffer and answers every `ackEvery` bytes read with
// `ackBytes` bytes, until the client closes.
LoopbackPeer::Handler ackingSink(std::size_t ackEvery, std::size_t ackBytes);

// Sends `length` bytes from `bytes` in writes of `chunk` bytes, reading an acknowledgement of
// `ackBytes` after every chunk (`ackEachChunk`) or once at the end. False when the socket failed.
bool sendTransfer(ZK_CORE::platform::SocketHandle socket, const unsigned char* bytes,
                  std::size_t length, std::size_t chunk, std::size_t ackBytes, bool ackEachChunk);

}  // namespace k2bench
