// The lasting state of the DTC's configuration service: its variables, its staging directory,
// the FPGA's register file, the simulated flash mounts of its shell, a pending restart and the
// firmware version an install leaves for the next restart. Lives in the Dtc for the life of the
// simulator, across restarts. One thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "conf_variables.h"
#include "staging.h"

namespace dtcsim {

struct ConfState {
    ConfVariables variables;
    StagingArea staging;
    std::map<std::uint32_t, std::uint16_t> fpgaRegisters;  // unwritten registers read as 0
    std::set<std::string> mountPoints;                     // made with "mkdir -p /mnt/..."
    std::map<std::string, std::string> mounted;            // mount point -> flash device
    // How the pending restart was asked for ("procedure 6", "shell", "control"); empty: none.
    std::string restartRequest;
    // The version ("epkRev") that the firmware installed since the last restart carries: the DTC
    // reports it from the next restart on. Empty: nothing installed, or a package without one.
    std::string installedVersion;
    // The version declared by the package last unpacked into "/tmp" (its VERSION member), for
    // the flash writes of its images that follow.
    std::string unpackedVersion;
};

}  // namespace dtcsim
