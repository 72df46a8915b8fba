// The process-wide byte-order switch of the XDR stream. Units start in the host's own order; the
// registry set-up and clnt_create switch them to big-endian once, for the life of the process,
// and nothing switches them back. The flag is an atomic read with relaxed order on every unit, so
// a switch made on one thread is seen by the others without a lock.
#pragma once

namespace ZK_CORE::DTC {

// Switches every later 32-bit unit to big-endian (network) order. Idempotent.
void xdr_use_network_order();

// True while units are still stored in the host's own order.
bool xdr_native_order();

}  // namespace ZK_CORE::DTC
