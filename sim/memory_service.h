// The target memory procedures of the DTC's ecomconnection service, 3 to 8 (allocate, write,
// fill, read, call, call list), over the records of src/xdr/ecomconnection_protocol.h and the
// Dtc's target memory (target_memory.h); procedure 7 starts a module (modules.h). Each is
// journaled with its arguments. One thread.
#pragma once

#include <vector>

#include "services.h"

namespace dtcsim {

std::vector<Procedure> memoryProcedures();

}  // namespace dtcsim
