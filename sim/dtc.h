// The simulated DTC's lasting state: switches, target memory, exported services, the journal,
// the configuration service's state and the counters of connections and calls. It lives as long as
// the simulator process, across host processes; a restart of the DTC clears its memory and the
// services modules exported (powerCycle). One thread (the simulator's event loop).
#pragma once

#include <cstdint>

#include "conf_state.h"
#include "journal.h"
#include "services.h"
#include "switches.h"
#include "target_memory.h"

namespace dtcsim {

class Dtc {
  public:
    Dtc();
    Switches& switches() { return switches_; }
    // Memory, allocations and what the firmware loader wrote.
    TargetMemory& target() { return target_; }
    SparseMemory& memory() { return target_.bytes(); }
    ServiceTable& services() { return services_; }
    Journal& journal() { return journal_; }
    // Variables, staging directory, FPGA registers and restart of the configuration service.
    ConfState& conf() { return conf_; }

    // The device state the simulator was started in: a restart comes back in state 2 when it
    // was started waiting for its firmware.
    void rememberStartState() { startState_ = switches_.state; }
    std::int32_t startState() const { return startState_; }
    // What a restart loses, as a real controller loses its RAM: memory, modules and the services
    // they exported, and the firmware once more when it was started waiting for it.
    void powerCycle();

    // Client id for a new connection: 1, 2, 3, ... (never 0).
    std::uint32_t nextClientId() { return ++lastClientId_; }
    // Sequence number of the DTC's next call to a host service.
    std::uint16_t nextCallSequence() { return callSequence_++; }

  private:
    Switches switches_;
    TargetMemory target_;
    ServiceTable services_;
    Journal journal_;
    ConfState conf_;
    std::int32_t startState_ = 0;
    std::uint32_t lastClientId_ = 0;
    std::uint16_t callSequence_ = 0;
};

}  // namespace dtcsim
