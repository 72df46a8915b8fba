// POSIX half of the stop requests (see signals.h).
#include <atomic>

#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/signals.h"

namespace ZK_CORE::platform {
namespace {

std::atomic<bool> stopFlag{false};

extern "C" void onStopSignal(int) { stopFlag.store(true); }

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking poll returns at once so the program sees the request.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool stopRequested() { return stopFlag.load(); }

bool stopWithParent(unsigned long parent) {
#ifdef __linux__
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return false;
    // A parent that ended before the signal was asked for has handed this process on to init
    // (or to a subreaper).
    if (static_cast<unsigned long>(getppid()) != parent) stopFlag.store(true);
    return true;
#else
    (void)parent;
    return false;
#endif
}

}  // namespace ZK_CORE::platform
