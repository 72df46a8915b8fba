// A DTC restart that shows where it is: the restart through CONF::Manager with each phase shown
// on a screen (standard error), the quiet period as a count-down redrawn in place on a terminal,
// and one line per phase otherwise (a log, a pipe). Used by `kestrel2 restart` and by every
// command that restarts the DTC. One thread.
#pragma once

#include <cstdio>

namespace ZK_CORE::DTC::CONF {
class Manager;
}

namespace kestrel2_tool {

// Restarts the DTC of `manager`, waits until it is back and its clock is set, showing the phases
// on `screen` (redrawn in place when `terminal`). Throws what the restart throws.
void restartShowingProgress(ZK_CORE::DTC::CONF::Manager& manager, std::FILE* screen, bool terminal);

}  // namespace kestrel2_tool
