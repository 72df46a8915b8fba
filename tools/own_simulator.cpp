// The bring-up's own simulator (see own_simulator.h).
#include "own_simulator.h"

#include "environment.h"
#include "platform/platform.h"
#include "platform/program_folder.h"

namespace kestrel2_tool {
namespace {

namespace platform = ZK_CORE::platform;

// Whether this build puts a simulator beside the tool.
constexpr bool kSimulatorBuilt = KESTREL2_OWN_SIMULATOR;
constexpr int kStartBoundMs = 10000;
constexpr int kStopBoundMs = 5000;

}  // namespace

bool own_simulator::start(std::string& error) {
    if (!kSimulatorBuilt) {
        error =
            "no simulator is built for Windows: start kestrel2-dtcsim on a Linux machine (or "
            "beside Wine) and point KESTREL_DTC_ADDRESS at it";
        return false;
    }
    // No --staging: the simulator makes a fresh folder of its own under $TMPDIR and removes it
    // when it ends, and --parent ends it with the tool, however the tool ends (a kill, a closed
    // pipe), so neither outlives the run.
    const std::vector<std::string> words{platform::programFolder() + "/kestrel2-dtcsim",
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--state",
                                         "2",
                                         "--parent",
                                         std::to_string(platform::processId())};
    platform::ChildOptions streams;
    streams.error = platform::ChildStream::inherit;
    if (!simulator_.start(words, streams, error)) return false;
    // Its two lines: the ECOM address and the control address. Nothing else comes on its
    // standard output, so the pipe may close after them.
    std::string control;
    const bool told =
        simulator_.readLine(address_, kStartBoundMs) && simulator_.readLine(control, kStartBoundMs);
    simulator_.closeOutput();
    if (!told || address_.empty()) {
        error = words[0] + " did not tell its address";
        return false;
    }
    if (!pointEveryEmulatorAt(address_)) {
        error = "cannot set KESTREL_DTC_ADDRESS";
        return false;
    }
    return true;
}

own_simulator::~own_simulator() {
    platform::ChildEnd end;
    simulator_.stop(platform::kTerminateSignal, kStopBoundMs, end);
}

}  // namespace kestrel2_tool
