// The scan-interface service probesvc as the simulator serves it once the module that exports
// it has started: procedure 1 answers the IDCODEs of the simulated scan chain (the switch
// scan-chain). One thread.
#pragma once

#include <vector>

#include "services.h"

namespace dtcsim {

std::vector<Procedure> probesvcProcedures();

}  // namespace dtcsim
