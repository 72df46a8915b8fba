// The restart step of kestrel2 update: the driver's restart (Manager::restart) with a bound and a
// way out. The driver's restart waits out the DTC's quiet period and then reconnects until the
// DTC answers, without limit; a watch thread beside it shows the wait on a terminal and, when the
// bound passes or a stop is asked for (Ctrl-C, SIGTERM), has the report finish the update with
// the reason and ends the process with that status - the driver gives no other way out of its
// wait. One watch at a time.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace ZK_CORE::DTC::CONF {
class Manager;
}

namespace kestrel2_tool::update {

struct restart_bound {
    std::chrono::seconds quiet{15};   // the DTC's "_quietPeriod", as the driver reads it
    std::chrono::seconds limit{120};  // how long the DTC may take to answer after it
};

// How the watch ends the update: each finishes the report (the bound passed; a stop was asked
// for) and answers the exit status. Called on the watch thread.
struct restart_exits {
    std::function<int()> timed_out;
    std::function<int()> interrupted;
};

// Restarts the DTC of `manager` and answers once it answers again and its clock is set; or ends
// the process through `exits` as said above. `screen`: where the wait is shown (null: nowhere).
void restartWithin(ZK_CORE::DTC::CONF::Manager& manager, const restart_bound& bound,
                   const restart_exits& exits, std::FILE* screen);

// The quiet period the driver's restart will wait for a "_quietPeriod" value (null: the DTC has
// none): its number read as the driver reads it, 15 when that fails, a negative one as 0.
std::chrono::seconds quietPeriodOf(const std::string* value);

}  // namespace kestrel2_tool::update
