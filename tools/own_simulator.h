// The simulator that `kestrel2 bringup --sim` runs for itself: the kestrel2-dtcsim that lies next
// to the tool, started on a free loopback port, waiting for its firmware (state 2), with a fresh
// staging folder of its own. The adapter of this process is pointed at it; it is stopped (and
// removes its folder) when the object goes away, and ends by itself when the tool ends in any
// other way (a kill, a closed pipe). A child process of the platform layer
// (platform/child_process.h). A build without the simulator (Windows) says how to reach one
// instead. One thread.
#pragma once

#include <string>

#include "platform/child_process.h"

namespace kestrel2_tool {

class own_simulator {
  public:
    own_simulator() = default;
    // Stops the simulator (SIGTERM, then SIGKILL when it does not end in time), which removes its
    // staging folder.
    ~own_simulator();
    own_simulator(const own_simulator&) = delete;
    own_simulator& operator=(const own_simulator&) = delete;

    // Starts the simulator and points every emulator of this process at it
    // (KESTREL_DTC_ADDRESS, and no KESTREL_DTC_ADDRESS_<n>). False, with the reason in `error`,
    // when it cannot be started or does not tell its address.
    bool start(std::string& error);
    // The ECOM address it listens on.
    const std::string& address() const { return address_; }

  private:
    ZK_CORE::platform::ChildProcess simulator_;
    std::string address_;
};

}  // namespace kestrel2_tool
