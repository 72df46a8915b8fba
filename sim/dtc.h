// The simulated DTC's lasting state: switches, target memory, exported services, the journal,
// the configuration service's state and the counters of connections and calls. It lives as long as
// the simulator process, across host processes. One thread (the simulator's event loop).
#pragma once

#include <cstdint>

#include "conf_state.h"
#include "journal.h"
#include "memory.h"
#include "services.h"
#include "switches.h"

namespace dtcsim {

class Dtc {
  public:
    Dtc();
    Switches& switches() { return switches_; }
    SparseMemory& memory() { return memory_; }
    ServiceTable& services() { return services_; }
    Journal& journal() { return journal_; }
    // Variables, staging directory, FPGA registers and restart of the configuration service.
    ConfState& conf() { return conf_; }

    // Client id for a new connection: 1, 2, 3, ... (never 0).
    std::uint32_t nextClientId() { return ++lastClientId_; }
    // Sequence number of the DTC's next call to a host service.
    std::uint16_t nextCallSequence() { return callSequence_++; }

  private:
    Switches switches_;
    SparseMemory memory_;
    ServiceTable services_;
    Journal journal_;
    ConfState conf_;
    std::uint32_t lastClientId_ = 0;
    std::uint16_t callSequence_ = 0;
};

}  // namespace dtcsim
