// The restart step of kestrel2 update: the tool's restart with its phases shown (restart_wait.h),
// with a bound and a way out. The driver's restart waits out the DTC's quiet period (or for the
// DTC to go away) and then reconnects until the DTC answers, without limit; a watch thread beside
// it ends the update when the DTC has not answered within the bound of the reconnect, or when a
// stop was asked for (Ctrl-C, SIGTERM, interruption.h). It has the command finish its report and
// then ends the process with that status: the driver's wait gives no other way out. One watch at
// a time.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>

namespace ZK_CORE::DTC::CONF {
class Manager;
}

namespace kestrel2_tool::update {

// How the watch ends the update: each finishes the report (the bound passed; a stop was asked
// for) and answers the exit status. Called on the watch thread.
struct restart_exits {
    std::function<int()> timed_out;
    std::function<int()> interrupted;
};

// Restarts the DTC of `manager`, showing the phases on `screen`, and answers once the DTC answers
// again and its clock is set; or ends the process through `exits` when the DTC has not answered
// `bound` after the reconnect began, or on a stop request.
void restartWithin(ZK_CORE::DTC::CONF::Manager& manager, std::chrono::seconds bound,
                   const restart_exits& exits, std::FILE* screen, bool terminal);

}  // namespace kestrel2_tool::update
