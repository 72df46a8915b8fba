// The simulated DTC's lasting state (see dtc.h).
#include "dtc.h"

#include "xdr/xdr_byte_order.h"

namespace dtcsim {

// The services code their records with the shared codecs, whose units are big-endian only after
// this one-time switch; the DTC never speaks anything else.
Dtc::Dtc() { ZK_CORE::DTC::xdr_use_network_order(); }

}  // namespace dtcsim

namespace dtcsim {

void Dtc::powerCycle() {
    target_.clear();
    services_.removeExported();
    if (startState_ == 2 && switches_.state != 2) {
        switches_.state = 2;
        journal_.record("state", {{"state", 2}});
    }
}

}  // namespace dtcsim
