// The least a DTC must do for the driver's send and call paths, as a loopback peer handler: it
// accepts the adapter's open (device ready), answers ECOM_CLIENT_CONNECT with a client id,
// answers every call with status 0 and the 8 result bytes of a (short status, u16 value) pair,
// and drops every other message. It stands beside the echo and sink floors so that a row of the
// driver and its floor differ only in the driver and the adapter. The benchmarks make no one-way
// calls, which it would answer too. One connection at a time.
#pragma once

#include <cstdint>

#include "support/loopback_peer.h"

namespace k2bench {

// The client id the minimal DTC hands out.
constexpr std::uint32_t kMinimalDtcClientId = 0x0B0E;

LoopbackPeer::Handler minimalDtcHandler();

}  // namespace k2bench
