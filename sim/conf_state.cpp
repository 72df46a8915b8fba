// The configuration service's lasting state (see conf_state.h).
#include "conf_state.h"

#include "xdr/xdr_byte_order.h"

namespace dtcsim {

// The service codes its records with the driver's codecs, whose units are big-endian only after
// this one-time switch; the DTC never speaks anything else.
ConfState::ConfState() { ZK_CORE::DTC::xdr_use_network_order(); }

}  // namespace dtcsim
