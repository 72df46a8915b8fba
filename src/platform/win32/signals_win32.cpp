// Windows half of the stop requests (see signals.h): Ctrl+C, Ctrl+Break and the console's close
// set the flag instead of ending the process. Windows raises no signal on a write to a closed
// peer, so nothing else is needed.
#include <atomic>

#include <windows.h>

#include "platform/signals.h"

namespace ZK_CORE::platform {
namespace {

std::atomic<bool> stopFlag{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    stopFlag.store(true);
    return TRUE;
}

}  // namespace

void installStopHandlers() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool stopRequested() { return stopFlag.load(); }

// A parent on Windows ties its children to itself with a job object; nothing to do here.
bool stopWithParent(unsigned long) { return false; }

}  // namespace ZK_CORE::platform
