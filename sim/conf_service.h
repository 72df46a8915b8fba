// The DTC's configuration service "dtc_conf_rpc": its fourteen procedures as rows of the
// simulator's service table. Arguments and results are coded with the host's own declarations
// of the procedures (xdr/conf_protocol.h), so both ends share one description of the wire.
// A procedure that fails answers a non-zero status and keeps its reason in "_error".
// One thread.
#pragma once

#include <vector>

#include "services.h"

namespace dtcsim {

std::vector<Procedure> confProcedures();

}  // namespace dtcsim
