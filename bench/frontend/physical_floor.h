// The physical floor of a bring-up: the bytes the host sends the DTC and the DTC's answers, over
// one raw loopback TCP connection, in only as many sequential checked calls as the exchange
// needs answers (each call sends its share of the host's bytes and waits for its share of the
// DTC's), plus the connection set-ups. No codec, no file, no simulator, no framing: the least
// that moving the same bytes with the same waits can cost on this machine. One thread.
#pragma once

#include <cstddef>
#include <string>

#include "support/loopback_peer.h"

namespace k2bench {

class PhysicalFloor {
  public:
    // `calls` of `hostBytes / calls` and `dtcBytes / calls` bytes each (at least one byte), and
    // `setups` connections made per bring-up (the first one carries the calls).
    PhysicalFloor(std::size_t hostBytes, std::size_t dtcBytes, std::size_t calls,
                  std::size_t setups);
    // One bring-up's worth; false when a socket failed.
    bool play();

    std::size_t calls() const { return calls_; }

  private:
    std::size_t request_, reply_, calls_, setups_;
    LoopbackPeer peer_;
};

}  // namespace k2bench
