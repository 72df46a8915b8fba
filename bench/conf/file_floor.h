// The honest floors of the configuration file transfers: the same bytes on the wire as the
// service's calls carry, in the same round trips, with real files at both ends, and nothing else
// (no codec, no RPC header, no simulator). A download floor reads the host file chunk by chunk
// and sends each chunk, which the peer appends to its file and acknowledges; an upload floor asks
// for each chunk with a request that carries a buffer of the chunk's size (as procedure 8 sends
// the host's buffer with every request) and writes the answered bytes into the host file; an
// empty answer ends it. Each peer is a thread of its own; files are opened once per transfer.
#pragma once

#include <cstddef>
#include <string>

#include "support/loopback_peer.h"

namespace k2bench {

// The DTC's side of both floors on a connection: a download's chunks go to `downloadPath`
// (made new for each transfer), an upload's chunks come from `uploadPath`.
LoopbackPeer::Handler fileFloorPeer(std::string downloadPath, std::string uploadPath);

// Sends the file `source` in chunks of `chunk` bytes, each acknowledged; false on a failure.
bool downloadFloor(ZK_CORE::platform::SocketHandle socket, const std::string& source,
                   std::size_t chunk);
// Fetches the peer's upload file chunk by chunk into the new file `target`; false on a failure.
bool uploadFloor(ZK_CORE::platform::SocketHandle socket, const std::string& target,
                 std::size_t chunk);

}  // namespace k2bench
