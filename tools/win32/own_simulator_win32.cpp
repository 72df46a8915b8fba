// The bring-up's own simulator on Windows (see own_simulator.h): the simulator is a Linux program
// and no Windows one is built, so `bringup --sim` says how to reach one instead.
#include "own_simulator.h"

namespace kestrel2_tool {

bool own_simulator::start(std::string& error) {
    error =
        "no simulator is built for Windows: start kestrel2-dtcsim on a Linux machine (or "
        "beside Wine) and point KESTREL_DTC_ADDRESS at it";
    return false;
}

own_simulator::~own_simulator() = default;

}  // namespace kestrel2_tool
