// A DTC restart that shows where it is: the restart through CONF::Manager with each phase shown
// on a screen (standard error), the quiet period as a count-down redrawn in place on a terminal,
// and one line per phase otherwise (a log, a pipe). Used by `kestrel2 restart` and by every
// command that restarts the DTC. One thread.
#pragma once

#include <cstdio>
#include <functional>

#include "conf/conf_manager.h"

namespace kestrel2_tool {

// Restarts the DTC of `manager`, waits until it is back and its clock is set, showing the phases
// on `screen` (redrawn in place when `terminal`); `told`, when given, learns each phase too (a
// command that bounds the wait). Throws what the restart throws.
using restart_phase = ZK_CORE::DTC::CONF::Manager::RestartPhase;
void restartShowingProgress(ZK_CORE::DTC::CONF::Manager& manager, std::FILE* screen, bool terminal,
                            const std::function<void(restart_phase)>& told = nullptr);

}  // namespace kestrel2_tool
